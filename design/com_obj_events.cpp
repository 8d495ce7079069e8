/*
 * Reads and writes the tags of countdown events and of embedded data blocks, and manages the
 * memory of those blocks. One property table drives both directions of the event tag, so a key,
 * its value form and its field are named once. An embedded element first learns its uid from the
 * tag's link; LoadData or TakeData then uses that uid to fetch the block from a container or an
 * image list, and Data hands out a view of it. The block stays owned by the element's rDataBlock
 * until it is replaced or destroyed.
 */
#include "design/com_obj_events.h"

#include <string>

#include "design/com_draw_entries.h"
#include "design/com_skins_model.h"
#include "design/com_skins_parser.h"
#include "design/com_skins_parser_values.h"
#include "design/com_xfile.h"
#include "framework/pmk_convert.h"
#include "framework/pmk_object.h"
#include "markup/rnmk_reading.h"

namespace dsn {

namespace {

// The event tag's properties in their written order: (key, value form, field of rObjEvent e).
// clang-format off
#define DSN_EVENT_PROPERTIES(X)                                                                        \
  X("TargetID", Text, e.target_id) X("RangeID", Text, e.range_id) X("GroupID", Int, e.group_id)      \
  X("CDownUsed", Switch, e.record.used) X("CDownCAnn", Switch, e.record.annual)                      \
  X("CDownTime", Time, e.record.time) X("CDownDate", Date, e.record.date)                            \
  X("CDownName", Text, e.record.name) X("CDownBefore", Text, e.record.before_text)                   \
  X("CDownHrBefore", Text, e.record.hours_before_text) X("CDownEvent", Text, e.record.event_text)    \
  X("CDownHrAfter", Text, e.record.hours_after_text) X("CDownAfter", Text, e.record.after_text)      \
  X("UseCDBefore", Switch, e.record.show_before) X("UseCBHrBefore", Switch, e.record.show_hours_before) \
  X("UseCDEvent", Switch, e.record.show_event) X("UseCDEventDur", Switch, e.record.use_duration)     \
  X("UseCDHrAfter", Switch, e.record.show_hours_after) X("UseCDAfter", Switch, e.record.show_after)  \
  X("CDownHoursBf", Int, e.record.hours_before) X("CDownHoursAf", Int, e.record.hours_after)         \
  X("CDownDuraHrs", Int, e.record.duration_hours) X("CDownDuraMns", Int, e.record.duration_minutes)  \
  X("CDownDuraScs", Int, e.record.duration_seconds) X("UseLink", Switch, e.record.use_link)          \
  X("LinkURL", Text, e.record.link)
// clang-format on

// Readers: a value of another form leaves the field as it was.
void read_Text(const mkp::rRMProperty* p, std::string& f) { read_text(p, f); }
void read_Int(const mkp::rRMProperty* p, int32_t& f) { read_int(p, f); }
void read_Switch(const mkp::rRMProperty* p, uint8_t& f) { read_switch(p, f); }
void read_Time(const mkp::rRMProperty* p, pmk::rTime& f) {
  std::string t;
  if (read_text(p, t)) {
    // Starts from a zeroed time, so nothing of the field's former value mixes into the new one.
    pmk::rTime time{};
    time_from_text(t, time);
    f = time;
  }
}
void read_Date(const mkp::rRMProperty* p, pmk::rDate& f) {
  std::string t;
  if (read_text(p, t)) {
    pmk::rDate date{};
    date_from_text(t, date);
    f = date;
  }
}

std::string write_Text(const std::string& f) { return quoted_text(f); }
std::string write_Int(int32_t f) { return int_text(f); }
std::string write_Switch(uint8_t f) { return yes_no(f); }
// The time goes out as quoted text because read_Time accepts no other form; write_Date pairs with
// read_Date in the same way.
std::string write_Time(const pmk::rTime& f) {
  std::string out;
  pmk::time_to_text(f, out);
  return quoted_text(out);
}
std::string write_Date(const pmk::rDate& f) {
  std::string out;
  pmk::date_to_text(f, out);
  return quoted_text(out);
}

// Accepts a null token, so the Read methods can pass their cursor on unchecked.
bool is_tag(const mkp::rRMToken* token, std::string_view tag) {
  mkp::rRMBlockMatch m;
  return token != nullptr &&
         mkp::rnmk_match_metadata(token, mkp::rnmk_md_set(mkp::MD_PROPERTIES), tag, "", &m);
}

}  // namespace

// --- data blocks

void rDataBlock::Clear() {
  if (data != nullptr) pmk::mem_free(data);
  // Emptied after the free, so that a second Clear, or the destructor after it, does not free the
  // block twice.
  data = nullptr;
  size = 0;
}

void rDataBlock::Take(void* block, int32_t block_size) {
  // The held block is freed first, so the block passed in must never be the one already held.
  Clear();
  data = block;
  size = block_size;
}

// --- event

rObjEvent::rObjEvent() {
  record.Init();
  // Noon today stands for an event whose tag gives no time or date. It is set after Init, so that
  // Init cannot overwrite it.
  record.time = pmk::rTime{12, 0, 0, 0};
  pmk::date_today(record.date);
}

bool rObjEvent::Read(const mkp::rRMToken*& cursor, rSkinClock& /*design*/, rDrawEntry& entry,
                     cDrawEntries* /*list*/) {
  if (!is_tag(cursor, "event")) return false;
  owner = &entry;
  rObjEvent& e = *this;
  for (const mkp::rRMProperty* p = first_property(cursor->payload.metadata->data.properties); p != nullptr;
       p = p->next) {
    if (p->reference != 0) continue;
// Each table row becomes one comparison: the form is pasted into the reader's name, so Switch
// calls read_Switch. A new form therefore needs both a read_ and a write_ function. The continue
// ends the work on a property once its key has matched.
#define DSN_EVENT_READ(key, form, field) \
  if (key_is(p->name, key)) {            \
    read_##form(p, field);               \
    continue;                            \
  }
    DSN_EVENT_PROPERTIES(DSN_EVENT_READ)
#undef DSN_EVENT_READ
  }
  return true;
}

void rObjEvent::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  const rObjEvent& e = *this;
  const std::string in(indent);
  std::string line = in + "~{event <" + EntryPropertiesText(entry);
// Every row is written, defaults included: an event read without a date is written with the day it
// was created on, and keeps that day when read again.
#define DSN_EVENT_WRITE(key, form, field) line += in + ";" key "=" + write_##form(field);
  DSN_EVENT_PROPERTIES(DSN_EVENT_WRITE)
#undef DSN_EVENT_WRITE
  flow.WriteLine(line + ">}");
}

// --- embedded data

bool rObjEmbedded::Read(const mkp::rRMToken*& cursor, rSkinClock& /*design*/, rDrawEntry& entry,
                        cDrawEntries* /*list*/) {
  if (!is_tag(cursor, "embedded")) return false;
  for (const mkp::rRMProperty* p = first_property(cursor->payload.metadata->data.properties); p != nullptr;
       p = p->next) {
    if (p->reference != 0) continue;
    std::string text;
    if (key_is(p->name, "filename")) {
      read_text(p, file_name);
    } else if (key_is(p->name, "link") && read_text(p, text)) {
      int32_t number = 0;
      // "uid:4" sets both numbers to 4: uid is used to fetch the block, container_link to write
      // the tag. A link of another form leaves both as they were.
      if (ParseUidLink(text, number)) entry.container_link = uid = number;
    }
  }
  return true;
}

void rObjEmbedded::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  std::string line = std::string(indent) + "~{embedded <" + EntryPropertiesText(entry) +
                     ";filename=" + quoted_text(file_name);
  // The number comes from the entry, not from uid, so a change to one must be carried over to the
  // other.
  if (entry.container_link > 0) line += ";link=\"uid:" + int_text(entry.container_link) + "\"";
  flow.WriteLine(line + ">}");
}

int32_t rObjEmbedded::DataCount() const { return block.data != nullptr && block.size > 0 ? 1 : 0; }

bool rObjEmbedded::Data(int32_t /*index*/, const void*& data, int32_t& size) const {
  // The caller gets a pointer into the element's own block and must not free it; it is valid until
  // the next Take or Clear. With no block, both outputs stay untouched.
  if (block.data == nullptr || block.size < 1) return false;
  data = block.data;
  size = block.size;
  return true;
}

bool rObjEmbedded::LoadData(cXFile* container) {
  if (container == nullptr || !container->IsOpened() || uid <= 0) return true;
  void* data = nullptr;
  int32_t size = 0;
  // A failed fetch returns before Take, so a block loaded earlier is kept.
  if (!container->GetData(uint32_t(uid), true, data, size)) return false;
  block.Take(data, size);
  return true;
}

bool rObjEmbedded::TakeData(cImageList* list) {
  if (list == nullptr || uid <= 0) return true;
  rImageListEntry* e = list->Find(uid);
  if (e == nullptr || e->data == nullptr) return false;
  block.Take(e->data, e->size);
  // Ownership has moved to this element, so the list entry must forget the block or it could be
  // freed twice. Another element with the same uid then finds no data in that entry and returns
  // false.
  e->data = nullptr;
  e->size = 0;
  return true;
}

}  // namespace dsn
