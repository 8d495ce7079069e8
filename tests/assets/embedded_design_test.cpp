// The program's own clock design, as the build packs and embeds it: the container registered as
// "..\ec.dl" opens with the program's header, its document reads without a message, every part the
// program looks up by role or by name is there, each role stands where its layer lets it be drawn or
// found, the sounds are the chimes, and the written text reads back to the same text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "assets/app_embedded_files.h"
#include "design/com_draw_entries.h"
#include "design/com_load_skin.h"
#include "design/com_obj_events.h"
#include "design/com_skins_keywords.h"
#include "design/com_skins_model.h"
#include "design/com_xfile.h"
#include "framework/pmk_memory_flow.h"
#include "framework/pmk_resources.h"
#include "framework/pmk_write_flow.h"

namespace {

using namespace dsn;

std::string text_of(pmk::cFlow* flow) {
  std::string out(size_t(flow->Size()), '\0');
  if (!flow->Seek(0) || (!out.empty() && !flow->Read(out.data(), int32_t(out.size())))) return {};
  return out;
}

std::string written(const rSkinClock& d) {
  pmk::cWriteFlow flow;
  EXPECT_TRUE(flow.CreateNew());
  d.Write(flow, "", true);
  return text_of(&flow);
}

// The embedded container opened over the registered bytes (the registry's own, not a copy).
struct EmbeddedContainer {
  EmbeddedContainer()
      : entry(pmk::resource_find("..\\EC.DL")),
        flow(pmk::cMemoryFlow::CreateFrom(entry ? entry->data : nullptr, entry ? entry->size : 0)) {
    ok = entry != nullptr && flow.Open() && x.Open(&flow, cnXFileHeader);
  }
  const pmk::rResourceEntry* entry;
  pmk::cMemoryFlow flow;
  cXFile x;
  bool ok = false;
};

// The embedded design as the program gets it: the loader job over the registered bytes, then the
// after-load step the host runs. Nil when the job fails; its log then holds the cause.
std::unique_ptr<rSkinClock> load_design(std::string* failure = nullptr) {
  const pmk::rResourceEntry* entry = pmk::resource_find("..\\EC.DL");
  if (entry == nullptr) return nullptr;
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(entry->data, entry->size);
  if (!flow.Open()) return nullptr;
  cLoadSkin job("", cnXFileHeader, &flow);
  if (!job.Start(false)) {
    const pmk::cExceptionLog* log = job.ExceptionLog();
    if (failure != nullptr && log != nullptr && log->Count() > 0 && log->Record(1)->message != nullptr)
      *failure = log->Record(1)->message;
    return nullptr;
  }
  std::unique_ptr<rSkinClock> d = job.DetachClock();
  if (d) d->AfterLoad();
  return d;
}

// A design document read on its own, then the after-load step.
std::unique_ptr<rSkinClock> read_design(pmk::cFlow* document) {
  auto d = std::make_unique<rSkinClock>();
  if (document == nullptr || !d->ReadFromFlow(document)) return nullptr;
  d->AfterLoad();
  return d;
}

TEST(EmbeddedDesign, RegisteredFirstAndOpensWithTheProgramsHeader) {
  ASSERT_EQ(app::embedded_design().size(), 1u);
  EXPECT_STREQ(app::embedded_design()[0].name, "..\\ec.dl");
  EmbeddedContainer c;
  ASSERT_TRUE(c.ok);
  EXPECT_TRUE(c.x.HasDocument());
  EXPECT_EQ(c.x.ImageCount(), 0);
  EXPECT_EQ(c.x.DataCount(), 2);  // the two chimes
}

TEST(EmbeddedDesign, DocumentIsAsciiWithTheHeaderBeforeInitialize) {
  EmbeddedContainer c;
  ASSERT_TRUE(c.ok);
  const std::string text = text_of(c.x.GetDocument(false));
  ASSERT_FALSE(text.empty());
  for (unsigned char ch : text) ASSERT_TRUE(ch == '\r' || ch == '\n' || (ch >= 32 && ch < 127)) << int(ch);
  EXPECT_EQ(text.rfind("~\\dialora@clock\\", 0), 0u);
  const size_t init = text.find("~{initialize}");
  ASSERT_NE(init, std::string::npos);
  EXPECT_EQ(text.find("~{initialize}", init + 1), std::string::npos);
  for (const char* key : {"~<minver", "~<scdx", "~<cofs", "~<crad", "~<zlen", "~{spot"}) {
    const size_t at = text.find(key);
    EXPECT_LT(at, init) << key;
  }
  for (const char* layer : {"~[resources", "~[back", "~[time", "~[glass", "~[controls"})
    EXPECT_GT(text.find(layer), init) << layer;
}

TEST(EmbeddedDesign, ReadsWithoutAMessage) {
  EmbeddedContainer c;
  ASSERT_TRUE(c.ok);
  rSkinClock d;
  ASSERT_TRUE(d.ReadFromFlow(c.x.GetDocument(false))) << d.ErrorText(0);
  EXPECT_EQ(d.ErrorText(0), "");
  EXPECT_NEAR(d.scene_size, 380, 1e-9);
  EXPECT_NEAR(d.face_size, 380 / std::sqrt(2.0), 1e-9);
}

// The first entry of a layer with that kind and role, searching its groups.
const rDrawEntry* find_in(const cDrawEntries* list, uint8_t kind, uint8_t role) {
  for (const rDrawEntry* e = list ? list->First() : nullptr; e != nullptr; e = e->next) {
    if (e->kind == kind && e->role == role) return e;
    if (e->kind == kindGroup)
      if (const rDrawEntry* in = find_in(e->list.get(), kind, role)) return in;
  }
  return nullptr;
}

TEST(EmbeddedDesign, LoadsThroughTheLoaderJobWithoutAMessage) {
  const pmk::rResourceEntry* entry = pmk::resource_find("..\\EC.DL");
  ASSERT_NE(entry, nullptr);
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(entry->data, entry->size);
  ASSERT_TRUE(flow.Open());
  cLoadSkin job("", cnXFileHeader, &flow);
  std::vector<int> percents;
  job.OnStatus = [&](gui::cWorker* sender) { percents.push_back(sender->GetProgress()); };
  ASSERT_TRUE(job.Start(false));
  EXPECT_EQ(job.State(), gui::wsDone);
  // Nothing logged: the job keeps no log at all then.
  const pmk::cExceptionLog* log = job.ExceptionLog();
  EXPECT_TRUE(log == nullptr || log->Count() == 0) << log->Count();
  // No pictures in the container: the document is the one step, at 0 %.
  EXPECT_EQ(percents, std::vector<int>{0});
  std::unique_ptr<rSkinClock> d = job.DetachClock();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->ErrorText(0), "");
  EXPECT_EQ(job.DetachClock(), nullptr);
  // The loader handed each chime to its entry: the container no longer holds them.
  for (const char* name : {"alarm_sound", "event_sound"}) {
    const rDrawEntry* e = d->FindResource(name);
    ASSERT_NE(e, nullptr) << name;
    const void* data = nullptr;
    int32_t size = 0;
    EXPECT_TRUE(static_cast<const rObjEmbedded*>(e->element.get())->Data(0, data, size)) << name;
    EXPECT_GT(size, 44) << name;
  }
}

TEST(EmbeddedDesign, HoldsEveryPartTheProgramLooksFor) {
  std::string failure;
  auto d = load_design(&failure);
  ASSERT_NE(d, nullptr) << failure;
  ASSERT_NE(d, nullptr);
  const cDrawEntries* back = d->layers[1].get();
  const cDrawEntries* time = d->layers[2].get();
  const cDrawEntries* controls = d->layers[4].get();
  // Layer, kind, role: the groups and objects each role needs to be drawn or found.
  const struct {
    const cDrawEntries* layer;
    uint8_t kind, role;
  } parts[] = {
      {back, kindCircle, roleMHIT},
      {back, kindGroup, roleH360},
      {back, kindGroup, roleM360},
      {back, kindGroup, roleN360},
      {back, kindObject, roleHOUR},
      {back, kindGroup, roleDATE},
      {back, kindObject, roleDATE},
      {back, kindGroup, roleTZONE},
      {back, kindObject, roleTZONE},
      {back, kindGroup, roleCONTENT},
      {time, kindGroup, roleHHR},
      {time, kindGroup, roleHMN},
      {time, kindGroup, roleHSC},
      {time, kindGroup, roleSPOT},
      {time, kindGroup, roleDIGITS},
      {time, kindObject, roleDIGITS},
      {time, kindGroup, roleAMPM},
      {time, kindObject, roleAM},
      {time, kindObject, rolePM},
      {time, kindGroup, roleALARM},
      {time, kindObject, roleALARM},
      {time, kindGroup, roleCOUNTDOWN},
      {time, kindGroup, roleCONTENT},
      {controls, kindGroup, roleISSHOW},
      {controls, kindGroup, roleISOVER},
      {controls, kindGroup, roleISPUSH},
      {controls, kindObject, roleBUTTON_BACK},
      {controls, kindObject, roleBUTTON_ICON},
  };
  for (const auto& p : parts)
    EXPECT_NE(find_in(p.layer, p.kind, p.role), nullptr) << RoleToText(p.role) << " kind " << int(p.kind);
  // The special entries resolved after reading.
  EXPECT_NE(d->mhit_entry, nullptr);
  EXPECT_NE(d->hour_object, nullptr);
  EXPECT_NE(d->isshow_group, nullptr);
  EXPECT_NE(d->isover_group, nullptr);
  EXPECT_NE(d->ispush_group, nullptr);
  for (int b = 0; b < cnButtonCount; ++b) EXPECT_NE(d->button_objects[b], nullptr) << b;
  EXPECT_TRUE(d->has_alarm_group);
  EXPECT_TRUE(d->has_countdown_group);
  EXPECT_TRUE(d->ringing_animation);  // the alarm text turns while the clock rings

  // The alarm group the program recolours, with its two colour variables.
  const rDrawEntry* alarm = time->FindByName("clock_alarm");
  ASSERT_NE(alarm, nullptr);
  EXPECT_EQ(alarm->role, roleALARM);
  ASSERT_NE(alarm->list, nullptr);
  EXPECT_EQ(alarm->list->event_phase, phaseAlarm);
  const rDrawEntry* text_colour = time->FindByName("alarm_text_color");
  const rDrawEntry* shadow_colour = time->FindByName("alarm_shadow_color");
  ASSERT_NE(text_colour, nullptr);
  ASSERT_NE(shadow_colour, nullptr);
  EXPECT_EQ(text_colour->kind, kindTextColor);
  EXPECT_EQ(shadow_colour->kind, kindShadowColor);

  // The clickable content: the calendar behind the date, the alarm dialog behind the digits.
  std::set<std::string> links;
  for (const cDrawEntries* layer : {back, time})
    for (const rDrawEntry* e = layer->First(); e != nullptr; e = e->next)
      if (e->kind == kindGroup && e->role == roleCONTENT && e->list && e->list->link_flag)
        links.insert(e->list->link);
  EXPECT_EQ(links, (std::set<std::string>{"calendar", "setalarm"}));
}

TEST(EmbeddedDesign, NamedValuesSoundsAndEvents) {
  std::string failure;
  auto d = load_design(&failure);
  ASSERT_NE(d, nullptr) << failure;
  // The eleven switches, each a named number of the resources layer, with the value this design wants.
  const std::map<std::string, double> allow = {
      {"allow_custom_alarm", 1},   {"allow_custom_cdown", 1},         {"allow_settings_simple", 0},
      {"allow_about_simple", 0},   {"allow_cdown_newyear_1strun", 0}, {"allow_cdownset_on1strun", 0},
      {"allow_cdowndlg_onoff", 1}, {"allow_cdowndlg_sound", 1},       {"allow_cdowndlg_annsync", 0},
      {"allow_cdowndlg_test", 1},  {"allow_cdowndlg_cann", 1},
  };
  for (const auto& [name, value] : allow) {
    const rDrawEntry* e = d->FindResource(name);
    ASSERT_NE(e, nullptr) << name;
    ASSERT_EQ(e->kind, kindNamedValue) << name;
    const auto* v = static_cast<const rObjNamedValue*>(e->element.get());
    EXPECT_EQ(v->ValueKind(), rObjNamedValue::nvNumber) << name;
    EXPECT_EQ(v->AsNumber(), value) << name;
  }
  for (const char* name : {"info_clock", "info_close", "info_rotate", "info_resize", "info_3d", "info_stop",
                           "info_outof", "info_info"}) {
    const rDrawEntry* e = d->FindResource(name);
    ASSERT_NE(e, nullptr) << name;
    ASSERT_EQ(e->kind, kindNamedValue) << name;
    EXPECT_FALSE(static_cast<const rObjNamedValue*>(e->element.get())->AsText().empty()) << name;
  }
  // Event groups for the calendar (which builds them), and the events of the resources layer for a
  // day in December.
  d->BuildEventGroups();
  ASSERT_EQ(d->event_groups.Count(), 2u);
  const pmk::rDate december{18, 12, 2026, 6};
  d->BuildEvents(&december);
  EXPECT_GE(d->events.Count(), 2u);

  // The sounds: "embedded" entries named as the program asks, each loading its chime as a WAV file.
  for (const auto& [name, uid] : std::map<std::string, int>{{"alarm_sound", 1}, {"event_sound", 2}}) {
    rDrawEntry* e = d->FindResource(name);
    ASSERT_NE(e, nullptr) << name;
    ASSERT_EQ(e->kind, kindEmbedded) << name;
    auto* sound = static_cast<rObjEmbedded*>(e->element.get());
    EXPECT_EQ(sound->uid, uid);
    EXPECT_EQ(sound->file_name, name + ".wav");
    const void* data = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(sound->Data(0, data, size)) << name;
    ASSERT_GT(size, 44) << name;
    EXPECT_EQ(std::memcmp(data, "RIFF", 4), 0) << name;
    EXPECT_EQ(std::memcmp(static_cast<const char*>(data) + 8, "WAVE", 4), 0) << name;
  }
}

// Roles where the design places them: what its list's painter draws, plus the entries the design
// finds by role there (the clock area, the hour object, the looks and the buttons).
std::set<uint8_t> allowed_roles(char layer, uint8_t group_role, int depth) {
  if (depth > 0) {
    switch (group_role) {
      case roleH360:
        return {roleNone, roleHOUR};
      case roleN360:
        return {roleNone, roleHOUR};  // the numbers are drawn through the hour object
      case roleDATE:
      case roleTZONE:
      case roleDIGITS:
        return {roleNone, group_role};
      case roleAMPM:
        return {roleNone, roleAM, rolePM};
      case roleALARM:
        return {roleNone, roleALARM};
      case roleISSHOW:
      case roleISOVER:
      case roleISPUSH:
        return {roleNone, roleBUTTON_BACK, roleBUTTON_ICON};
      default:
        return {roleNone};
    }
  }
  switch (layer) {
    case '1':
      return {roleNone, roleMHIT, roleBIMG, roleH360, roleN360, roleM360, roleDATE, roleTZONE, roleCONTENT};
    case '2':
      return {roleNone, roleDIGITS, roleAMPM,  roleHHR,       roleHMN,
              roleHSC,  roleSPOT,   roleALARM, roleCOUNTDOWN, roleCONTENT};
    case '4':
      return {roleNone,          roleISSHOW,        roleISOVER,       roleISPUSH,      roleBUTTON_CLOSE,
              roleBUTTON_ROTATE, roleBUTTON_RESIZE, roleBUTTON_PERSP, roleBUTTON_STOP, roleBUTTON_INFO};
    default:
      return {roleNone};
  }
}

void check_roles(const cDrawEntries& list, char layer, uint8_t group_role, int depth,
                 const std::string& where) {
  const std::set<uint8_t> allowed = allowed_roles(layer, group_role, depth);
  for (const rDrawEntry* e = list.First(); e != nullptr; e = e->next) {
    EXPECT_TRUE(allowed.count(e->role)) << where << ": " << RoleToText(e->role) << " " << e->name;
    if (e->kind == kindGroup && e->list)
      check_roles(*e->list, layer, e->role, depth + 1, where + "/" + e->name);
  }
}

TEST(EmbeddedDesign, RolesStandWhereTheirLayerAllowsThem) {
  std::string failure;
  auto d = load_design(&failure);
  ASSERT_NE(d, nullptr) << failure;
  const char layers[] = {'0', '1', '2', '3', '4'};
  for (int i = 0; i < 5; ++i) {
    ASSERT_NE(d->layers[i], nullptr);
    check_roles(*d->layers[i], layers[i], roleNone, 0, std::string(1, layers[i]));
  }
  // Back, time and glass place themselves at the dial centre before anything else.
  for (int i : {1, 2, 3}) {
    const rDrawEntry* first = d->layers[i]->First();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind, kindOrigin) << i;
  }
}

TEST(EmbeddedDesign, WrittenTextReadsBackToItself) {
  std::string failure;
  auto d = load_design(&failure);
  ASSERT_NE(d, nullptr) << failure;
  const std::string once = written(*d);
  const std::string document = "~\\dialora@clock\\\r\n" + once + "~\\\\\r\n";
  pmk::cWriteFlow flow;
  ASSERT_TRUE(flow.CreateNew() && flow.Write(document.data(), int32_t(document.size())) && flow.Seek(0));
  auto again = read_design(&flow);
  ASSERT_NE(again, nullptr) << document;
  EXPECT_EQ(written(*again), once);
}

}  // namespace
