// Text templates of the text and object elements: the chunk list of a template gets its named texts
// resolved (PrepareTemplate) and is expanded into the text to draw (ExpandTemplate) from the design's
// info texts and the countdown to its current event. What expansion reads is one record,
// rTemplateInput, which the frame fills from the design and tests fill by hand.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "design/com_text_chunks.h"
#include "framework/pmk_datetime_span.h"

namespace dsn {

class rSkinObject;
class cDrawEntries;

struct rTemplateInput {
  uint8_t design_state = 0;      // 0..6: NONE, ALARM, BEFORE, HOURS_BEFORE, EVENT, HOURS_AFTER, AFTER
  int32_t title_info_index = 1;  // the info text of "#text"
  // [0] the span to the current event's date as stored, [1] to its coming occurrence; each is
  // target - now, positive before the event (see countdown_span).
  pmk::rDateTimeSpan countdown[2];
  std::function<std::string(int32_t n)> info_text;  // nil: every info text is empty
  // The text of a named text value; false when there is none of that name (or it holds a number).
  std::function<bool(std::string_view name, std::string& text)> named_text;
};

// What expansion reads of a design: its state and info texts, and its named texts, looked up in the
// list being drawn (nil: none) and then in the resources layer. The spans are the frame's countdown.
rTemplateInput design_template_input(const rSkinObject& design, const cDrawEntries* current,
                                     const pmk::rDateTimeSpan& stored, const pmk::rDateTimeSpan& coming);
// The same for a design being drawn: a clock design's frame gives the list it is drawing and its
// countdown spans; any other design no list and empty spans.
rTemplateInput frame_template_input(const rSkinObject& design);

// The span from now to the target, counted so that it is positive while the target lies ahead.
void countdown_span(pmk::rDateTimeSpan& span, double now, double target);

// Compiles the text into the list with the key, then resolves its named texts: each name at its first
// occurrence gets the named text's own template as its nested list; later occurrences of a name and
// a named text that refers to itself stay empty. Chains deeper than cnMaxTemplateDepth stay empty.
void PrepareTemplate(const rTemplateInput& input, cStringChunks& chunks, uint32_t key, std::string_view text);
std::string ExpandTemplate(const rTemplateInput& input, const cStringChunks& chunks);

// The elements' road: a text with a "#" is a template, compiled again only when the list is missing
// or its key is not the text's CRC-32, then expanded; any other text is shown as it is.
std::string template_output(const rTemplateInput& input, std::unique_ptr<cStringChunks>& chunks,
                            std::string_view text);

// Named texts nest at most this deep, so that resolving and expanding stay within the stack.
constexpr int32_t cnMaxTemplateDepth = 32;
// "digits" widths above this are cut to it: a template cannot ask for an unbounded text.
constexpr int32_t cnMaxTemplateDigits = 64;

}  // namespace dsn
