// The result codes of text encodings and decoding feeds (-1 down to -17) and their message function.
// cEncoding, the feeds and the character expressions return these in place of a result.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/pmk_errors.h"

namespace pmk {

// code, constant name, message text.
#define PMK_ENCODING_ERRORS(X)                                                                              \
  X(-1, errEncoding_WrongInputParameters, "Initialization parameters were not valid.")                      \
  X(-2, errEncoding_NoDataAtThatPosition, "Reading of data past the end of the range (not error).")         \
  X(-3, errEncoding_TextPointOutOfRange,                                                                    \
    "Given TextPoint value is beyond defined range of encoding values for the given encoding.")             \
  X(-4, errEncoding_IllegalSourceData,                                                                      \
    "The value in source data is not allowed to be there in given encoding (illform).")                     \
  X(-5, errEncoding_DataReadFailure, "Encountered reading error where data were expected to be.")           \
  X(-6, errEncoding_DataWriteFailure, "Attempt to write data where it is not allowed.")                     \
  X(-7, errEncoding_InsertableParse, "Function rnmk_insertable_parse failed to finish.")                    \
  X(-8, errEncoding_SystemFailure, "Application-wide encoding system failure (not initialized or RTE).")     \
  X(-9, errEncoding_ExhaustedUID, "UID for new encoding reached it's limits.")                              \
  X(-10, errEncoding_SignatureExists, "Signature must be unique, but it is already present in the system.") \
  X(-11, errEncoding_SourceDataCompatibility, "Attempt to associate incompatible data source.")             \
  X(-12, errEncoding_CantReAssociate, "Reassociation failed or not allowed.")                               \
  X(-13, errEncoding_BufferCreate,                                                                          \
    "Encoding class failed to create internal buffer (Or string allocation error).")                        \
  X(-14, errEncoding_NotAssociated, "Encoding class seems to be empty (not associated with data).")         \
  X(-15, errEncoding_NotFound, "Encoding by signature was not found registered in the system.")             \
  X(-16, errEncoding_CantCreate, "Encoding system failed to create a new encoding instance.")               \
  X(-17, errEncoding_ExistingSession, "There is a problem with existing data feeding session.")

#define PMK_ENCODING_CONSTANT(code, name, text) inline constexpr int32_t name = code;
PMK_ENCODING_ERRORS(PMK_ENCODING_CONSTANT)
#undef PMK_ENCODING_CONSTANT

// The encodings' message function: names and texts for -17..-1 (through localize_text), every other
// code as error_message_base answers it.
std::unique_ptr<cExceptionString> error_message_encoding(int32_t code);

// Raises exError with an encoding code, read with error_message_encoding.
[[noreturn]] void encoding_raise(int32_t code, std::string_view phase);

// The encoding code that an exception carries, or `other` when it carries none (a code of the base
// table, a C++ exception from below).
int32_t encoding_code_of(const std::exception& e, int32_t other);

// The encodings' and feeds' form of guarded(): their results are code points and counts, which are
// never negative, so a failure answers in the result's place: the encoding code the exception carries,
// else `other`.
template <class Body>
int32_t encoding_guarded(int32_t other, Body&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return encoding_code_of(e, other);
  }
}

}  // namespace pmk
