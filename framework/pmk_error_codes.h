// The framework's common error codes 0..298 with their constant names and message texts. Every module
// raises these; a module's own codes start at 299 and are read with that module's message function.
#pragma once

#include <cstdint>

namespace pmk {

// code, constant name, message text. Codes missing here (1, 7, 9..11, ...) have no entry.
#define PMK_BASE_ERRORS(X)                                                                                  \
  X(0, errNone, "Error Code Zero.")                                                                         \
  X(2, errFileNF, "File not found.")                                                                        \
  X(3, errPathNF, "Path not found.")                                                                        \
  X(4, errTMOpenFiles, "Too many open files.")                                                              \
  X(5, errAccessDenied, "File access denied.")                                                              \
  X(6, errBadHandle, "Invalid file handle.")                                                                \
  X(8, errExecMemory, "Not enough memory to run the program.")                                              \
  X(12, errBadMode, "Invalid file access mode.")                                                            \
  X(15, errBadDrive, "Invalid drive number.")                                                               \
  X(100, errDiskRead, "Disk read error.")                                                                   \
  X(101, errDiskWrite, "Disk write error.")                                                                 \
  X(102, errFileNAssign, "File is not assigned.")                                                           \
  X(103, errFileNOpen, "File is not open.")                                                                 \
  X(104, errFileNOInput, "File is not open for input.")                                                     \
  X(105, errFileNOOutput, "File is not open for output.")                                                   \
  X(106, errInvNumFormat, "Invalid numeric format.")                                                        \
  X(150, errWrProtect, "Disk is write-protected.")                                                          \
  X(152, errDriveNReady, "Drive is not ready.")                                                             \
  X(154, errBadCRC, "CRC error in data.")                                                                   \
  X(156, errDiskSeek, "Disk seek error.")                                                                   \
  X(158, errSectorNF, "Sector not found.")                                                                  \
  X(159, errPrOffLine, "Printer is off line.")                                                              \
  X(162, errHrdwFailure, "Hardware failure.")                                                               \
  X(200, errEDivByZero, "Integer division by zero.")                                                        \
  X(201, errERangeError, "Range check error.")                                                              \
  X(202, errEStackOverflow, "Stack overflow.")                                                              \
  X(203, errNEnoughMem, "Not enough free memory in the system.")                                            \
  X(204, errEInvalidPointer, "Invalid pointer operation.")                                                  \
  X(205, errEOverflow, "Floating point overflow.")                                                          \
  X(206, errEUnderflow, "Floating point underflow.")                                                        \
  X(207, errEInvalidOp, "Invalid floating point operation.")                                                \
  X(210, errEAbstractError, "Application tries to call an abstract method.")                                \
  X(215, errEIntOverflow, "Integer overflow.")                                                              \
  X(216, errEAccessViolation, "Access violation.")                                                          \
  X(217, errEControlC, "Control-C was pressed.")                                                            \
  X(218, errEPrivilege, "Privileged instruction.")                                                          \
  X(219, errEInvalidCast, "Invalid type cast.")                                                             \
  X(220, errEVarErrTypeCast, "Invalid variant type conversion.")                                            \
  X(221, errEVarErrOperation, "Invalid variant operation.")                                                 \
  X(222, errEVarErrNoDisp, "Variant does not reference an automation object.")                              \
  X(223, errEVarErrVarArr, "Error creating variant array.")                                                 \
  X(224, errEVarErrNotArr, "Variant is not an array.")                                                      \
  X(225, errEVarErrBounds, "Variant array bounds error.")                                                   \
  X(226, errTLSInit, "Thread local storage could not be set up.")                                           \
  X(227, errEAssertionFailed, "Assertion failed.")                                                          \
  X(228, errEIntfCastError, "Interface not supported.")                                                     \
  X(229, errSafeCall, "Error in a safe call method.")                                                       \
  X(256, errEAbort, "Operation aborted.")                                                                   \
  X(257, errEHeapException, "Heap error.")                                                                  \
  X(258, errEInOutError, "Input/output error.")                                                             \
  X(259, errEIntError, "Integer arithmetic error.")                                                         \
  X(260, errEInvalidArgument, "Invalid argument.")                                                          \
  X(261, errEZeroDivide, "Floating point division by zero.")                                                \
  X(262, errEMathError, "Floating point arithmetic error.")                                                 \
  X(263, errEConvertError, "Conversion error.")                                                             \
  X(264, errEVariantError, "Variant error.")                                                                \
  X(265, errEPropReadOnly, "Property is read-only.")                                                        \
  X(266, errEPropWriteOnly, "Property is write-only.")                                                      \
  X(267, errEPackageError, "Package error.")                                                                \
  X(268, errEWin32Error, "Operating system call failed.")                                                   \
  X(269, errEExternalException, "Unrecognised operating system exception.")                                 \
  X(270, errEExternal, "Operating system exception.")                                                       \
  X(271, errUnknownException, "Unknown ErrorCode.")                                                         \
  X(272, errArrayNullChunk, "Algorithm logic error.")                                                       \
  X(273, errArrayNoDataSpace, "Failure to allocate data entry memory.")                                     \
  X(274, errArrayCloneNew, "Clone failed due to the new instance copy is NULL.")                            \
  X(275, errArrayCloneAppend, "Clone failed when trying to duplicate the number of entries.")               \
  X(276, errArrayCloneCopy, "Clone failed when copying the content of entries.")                            \
  X(277, errArrayWrite, "A failure to write cArray into the flow.")                                         \
  X(278, errArrayRead, "A failure to read cArray from the flow.")                                           \
  X(279, errPreCondition, "Pre-conditions for the invoked method have not been met.")                       \
  X(280, errPostCondition, "Invoked method didn't delivered promissed results.")                            \
  X(281, errInvariant, "Condition which must always be true is false.")                                     \
  X(282, errWinAPICall,                                                                                     \
    "WinAPI call was unsuccessfull. GetLastError should contain Windows extended error information.")       \
  X(283, errX11Call, "X11 library call was unsuccessfull.")                                                 \
  X(284, errCarbonCall, "Carbon Framework call was unsuccessfull.")                                         \
  X(285, errRTLCall, "Run Time Library call was unsuccessfull.")                                            \
  X(286, errZLibCall, "ZLib Library call was unsuccessfull.")                                               \
  X(287, errPMKCall, "Kelmaris AF function call was unsuccessfull.")                                        \
  X(288, errSubFnCall, "Local subfunction call was unsuccessfull.")                                         \
  X(289, errCallbackCall, "Call of the provided function was unsuccessfull.")                               \
  X(290, errMethodCall, "The method call was unsuccessfull.")                                               \
  X(291, errPrivateCall, "Call of the private method was unsuccessfull.")                                   \
  X(292, errProtectedCall, "Call of the protected method was unsuccessfull.")                               \
  X(293, errAbstractCall, "An abstract method call which should be overriden by descendant.")               \
  X(294, errRunTime, "User application failed at some point.")                                              \
  X(295, errNotExpected, "Unexpected condition causing function to generally fail.")                        \
  X(296, errAlgorithmBreak, "Natural exit condition of algorithm (not error).")                             \
  X(297, errProgressBreak, "Processing stopped by user (not error).")                                       \
  X(298, errLast_pmk_base, "[pmk_base] Last Code of the unit for the errXxx constants.")

// Turns one row of the list into a typed constant; the row (2, errFileNF, ...) becomes inline
// constexpr int32_t errFileNF = 2. The text argument is dropped here, but it must stay in the
// parameter list because the rows pass three arguments. inline lets many translation units include
// this header and still share one definition of each constant, and int32_t matches the type in
// which exError and guarded() carry codes.
#define PMK_ERROR_CONSTANT(code, name, text) inline constexpr int32_t name = code;
// Only the helper macro is undefined after this expansion; PMK_BASE_ERRORS stays defined because
// pmk_errors.cpp expands the same list again into its table of codes, names and texts. A new row
// therefore yields both the constant and its message, and the two cannot drift apart. Rows must
// stay in ascending order of code, since that table is searched by halving: a row placed out of
// order would still compile and define its constant, yet looking up its message, or a neighbour's,
// could fail.
PMK_BASE_ERRORS(PMK_ERROR_CONSTANT)
#undef PMK_ERROR_CONSTANT

}  // namespace pmk
