/*
 * Runs the job that loads a design from a container and checks its progress reports, its result
 * and its failures. The containers are packed in memory from pictures, data blocks and a document,
 * then given to the job as an open stream or as a file. A job runs once: Start gives the outcome,
 * after which a good job hands its design over through DetachClock and a failed one leaves a
 * single message in its log. Assigning container objects to the elements is also tested by itself,
 * with elements that count the calls.
 */
#include "design/com_load_skin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "design/com_draw_entries.h"
#include "design/com_xfile.h"
#include "framework/pmk_error_codes.h"
#include "framework/pmk_memory_flow.h"
#include "tests/design/container_fixtures.h"
#include "tests/design/design_model_fixtures.h"
#include "tests/support/framework_names.h"
#include "tests/support/temp_folder.h"

namespace {

using dsn::cLoadSkin;
using dsn::cnXFileHeader;

// A small document that loads by itself, used as the base for the others. Tests cut a line out of
// it or insert layers before its closing mark, so both the zlen line and that mark have to keep
// their form.
constexpr const char* kLoadableDocument =
    "~\\dialora@clock\\\r\n~<minver = 1 >    2010 (R1)\r\n~<scdx = 380 >\r\n~<cofs = 0.12 >\r\n"
    "~<crad = 0.075 >\r\n~<zlen = 0.24 >\r\n~{spot <x=0.5;y=0.5>}\r\n~{initialize}\r\n~\\\\";

// The container bytes as an open memory stream.
struct stream_of {
  // The job gets just a pointer to flow, so this object has to stay alive while the job runs.
  explicit stream_of(const std::string& bytes)
      : flow(pmk::cMemoryFlow::CreateFrom(bytes.data(), int64_t(bytes.size()))) {
    flow.Open();
  }
  pmk::cMemoryFlow flow;
};

std::string container(int pictures, const std::string& document = kLoadableDocument) {
  // Picture numbers start at 1, and 0 pictures gives a container with the document alone. The red
  // value n * 40 wraps from the seventh picture on (280 becomes 24), which does no harm as the
  // colours are not checked.
  dlpack::Writer w;
  for (int n = 1; n <= pictures; ++n)
    w.Image(uint32_t(n), design_test::solid_png(2, 2, uint8_t(n * 40), 0, 0));
  w.Document(document);
  return w.Finish();
}

// The one record a failed job leaves: code 294 and its message.
std::string failure_of(cLoadSkin& job) {
  const pmk::cExceptionLog* log = job.ExceptionLog();
  // Any other number of records, or no log at all, comes back as a text such as "<0 records>". It
  // matches no expected message and shows the count in the test's output.
  if (log == nullptr || log->Count() != 1) return "<" + std::to_string(log ? log->Count() : 0) + " records>";
  const pmk::rExceptionLog* r = log->Record(1);
  EXPECT_EQ(r->code, pmk::errRunTime);
  return r->message != nullptr ? r->message : "";
}

TEST(LoadSkin, ReportsOneProgressStepPerPictureAndOneForTheDocument) {
  const struct {
    int pictures;
    std::vector<int> percents;
    std::vector<std::string> statuses;
  } rows[] = {
      // total 4: (step - 1) / (4 / 100) = 0, 25, 50, 75 before the document is read
      {3,
       {0, 25, 50, 75},
       {"File Block: 1 of 4", "File Block: 2 of 4", "File Block: 3 of 4", "File Block: 4 of 4"}},
      {0, {0}, {"File Block: 1 of 1"}},
      // total 7: 100 / 7 = 14.29 per step: 0, 14, 29, 43, 57, 71, 86
      {6, {0, 14, 29, 43, 57, 71, 86}, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.pictures);
    stream_of s(container(r.pictures));
    cLoadSkin job("", cnXFileHeader, &s.flow);
    EXPECT_TRUE(job.HasProgress());
    std::vector<int> percents;
    std::vector<std::string> statuses;
    // The handler runs at the start of each step, before its block is read, so the last report of
    // four is 75 and 100 never comes.
    job.OnStatus = [&](gui::cWorker* sender) {
      percents.push_back(sender->GetProgress());
      std::string text;
      sender->GetStatus(text);
      statuses.push_back(text);
    };
    ASSERT_TRUE(job.Start(false)) << failure_of(job);
    EXPECT_EQ(job.State(), gui::wsDone);
    EXPECT_EQ(percents, r.percents);
    // An empty list means that the texts are not compared, as in the row that is about rounding.
    if (!r.statuses.empty()) {
      EXPECT_EQ(statuses, r.statuses);
    }
  }
}

TEST(LoadSkin, TheStatusGroupsThousands) {
  // 1,000 pictures would make a slow test; the grouping shows in the totals above 999 only, so the
  // check goes through the status of a container of 999 pictures plus the document: "1,000".
  stream_of s(container(999));
  cLoadSkin job("", cnXFileHeader, &s.flow);
  std::string last;
  // Each call overwrites the text, so what remains is the status of the last step.
  job.OnStatus = [&](gui::cWorker* sender) { sender->GetStatus(last); };
  ASSERT_TRUE(job.Start(false)) << failure_of(job);
  EXPECT_EQ(last, "File Block: 1,000 of 1,000");
  EXPECT_EQ(job.GetProgress(), 100);  // 999 / 10 = 99.9, rounded
}

TEST(LoadSkin, DetachClockHandsTheDesignOverOnce) {
  stream_of s(container(1));
  cLoadSkin job("", cnXFileHeader, &s.flow);
  ASSERT_TRUE(job.Start(false)) << failure_of(job);
  // The design now belongs to the caller and the job has none left, so the second call gives null.
  std::unique_ptr<dsn::rSkinClock> design = job.DetachClock();
  ASSERT_NE(design, nullptr);
  // The document's scdx of 380 is the diagonal of the square face: 380 / 1.4142 is about 268.7.
  EXPECT_NEAR(design->FaceSize(), 380 / std::sqrt(2.0), 1e-9);
  EXPECT_EQ(job.DetachClock(), nullptr);
  EXPECT_FALSE(job.Start(false)) << "a job runs once";
}

TEST(LoadSkin, EachFailureEndsTheJobWithItsMessage) {
  test_support::temp_folder folder;
  const std::string good = container(1);
  std::string other_header = good;
  other_header[3] = 'r';  // "~{runemark ..." instead of "~{Runemark ..."
  std::string bad_picture = good;
  // The byte belongs to the picture's width, stored with the high byte first, so 2 turns into 4098
  // while the stored CRC stays as it was.
  bad_picture[bad_picture.find("IHDR") + 6] ^= 0x10;  // inside the picture: its CRC no longer matches
  std::string no_zlen = kLoadableDocument;
  // 17 characters are the whole zlen line with its line end, so the rest of the document stays
  // well formed.
  no_zlen.erase(no_zlen.find("~<zlen"), 17);
  std::string bad_document = good;
  bad_document[bad_document.find("xDOC") + 10] ^= 0x55;  // the deflated text, under the chunk's CRC
  dlpack::Writer pictures_only;
  pictures_only.Image(1, design_test::solid_png(2, 2, 1, 2, 3));
  const std::string no_document = pictures_only.Finish();

  const struct {
    const char* why;
    std::string bytes;
    bool from_file;
    std::string message;  // with "*": the message starts with the text before it and ends with the one after
  } rows[] = {
      {"a stream with another header", other_header, false,
       "Wrong file format or data corruption !~)(code 2b)"},
      {"a file with another header", other_header, true, "Wrong file format or data corruption !~)(code 2)"},
      {"no document chunk", no_document, false, "Wrong file format or data corruption !~)(code 3)"},
      {"a damaged picture", bad_picture, false, "Failed read embedded image !~)(code 4)"},
      {"a damaged document", bad_document, false, "Wrong file format or data corruption !~)(code 5)"},
      {"no zlen in the root section", container(0, no_zlen), false,
       "Failed reading document structure !~){*}~)(code 6)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    // The two ways to create the job differ in their arguments, so it is made in one of the
    // branches below and held by pointer.
    std::unique_ptr<cLoadSkin> job;
    stream_of s(r.bytes);
    if (r.from_file) {
      job = std::make_unique<cLoadSkin>(platform_test::framework_form(folder.write("design.dl", r.bytes)),
                                        cnXFileHeader);
    } else {
      job = std::make_unique<cLoadSkin>("", cnXFileHeader, &s.flow);
    }
    EXPECT_FALSE(job->Start(false));
    EXPECT_EQ(job->State(), gui::wsFailed);
    const std::string got = failure_of(*job);
    const size_t star = r.message.find('*');
    if (star == std::string::npos) {
      EXPECT_EQ(got, r.message);
    } else {
      EXPECT_EQ(got.substr(0, star), r.message.substr(0, star)) << got;
      // Without this check a short message would make the subtraction below wrap around, and
      // substr would throw.
      ASSERT_GE(got.size(), r.message.size());
      EXPECT_EQ(got.substr(got.size() - (r.message.size() - star - 1)), r.message.substr(star + 1)) << got;
      // The braces hold the design's own 294 texts: not empty.
      EXPECT_GT(got.size(), r.message.size() - 1) << got;
    }
  }
  // Nothing was written under this name, so the job fails on opening, before there is a header to
  // look at.
  cLoadSkin missing(platform_test::framework_form(folder.at("no such design.dl")), cnXFileHeader);
  EXPECT_FALSE(missing.Start(false));
  EXPECT_EQ(failure_of(missing), "Failed to open source file !~)(code 1)");
}

TEST(LoadSkin, AReadOnlyDesignFileLoads) {
  // The file is opened for reading only. (Run as root, the permission bits do not stop a read-write
  // open, so there the test shows only that reading suffices.)
  test_support::temp_folder folder;
  const std::string path = folder.write("locked.dl", container(2));
  // The write permission is taken away before the job starts and given back at the end.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  cLoadSkin job(platform_test::framework_form(path), cnXFileHeader);
  EXPECT_TRUE(job.Start(false)) << failure_of(job);
  EXPECT_NE(job.DetachClock(), nullptr);
  ::chmod(path.c_str(), 0644);
}

TEST(LoadSkin, AStopRequestFailsTheNextProgressStep) {
  stream_of s(container(3));
  cLoadSkin job("", cnXFileHeader, &s.flow);
  int steps = 0;
  job.OnStatus = [&](gui::cWorker*) {
    // The request comes from inside the first report. The job notices it at the next step and
    // fails before reporting again, so the count stays at 1 although four steps were due.
    if (++steps == 1) job.Stop(true);
  };
  EXPECT_FALSE(job.Start(false));
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(failure_of(job), "Loading stopped !~)(code s)");
  // The host's stop without a request does nothing to a job.
  stream_of again(container(1));
  cLoadSkin quiet("", cnXFileHeader, &again.flow);
  EXPECT_TRUE(quiet.Stop(false));
  EXPECT_TRUE(quiet.Start(false)) << failure_of(quiet);
}

// An element that records what the loader asked of it and answers as told.
class RecordingElement : public dsn::rObjElement {
 public:
  explicit RecordingElement(bool answer) : answer_(answer) {}
  bool LoadImages(dsn::cXFile* container) override {
    // A call with a container counts 1 and a call with null counts 100, so one number shows how
    // often the method was called and whether the argument was there.
    images += container != nullptr ? 1 : 100;
    return answer_;
  }
  bool LoadData(dsn::cXFile* container) override {
    data += container != nullptr ? 1 : 100;
    return answer_;
  }
  int images = 0;
  int data = 0;

 private:
  bool answer_;
};

TEST(LoadSkin, ContainerObjectsGoToTheKindsThatNameThemInEveryLayerAndGroup) {
  dlpack::Writer w;
  w.Image(1, design_test::solid_png(1, 1, 0, 0, 0));
  w.Data(1, "RIFF....WAVE");
  w.Document(kLoadableDocument);
  const std::string bytes = w.Finish();
  dlpack::Writer pictures_only;
  pictures_only.Image(1, design_test::solid_png(1, 1, 0, 0, 0));
  pictures_only.Document(kLoadableDocument);
  const std::string no_data = pictures_only.Finish();

  // A kind is asked for pictures or for data, not for both. The row with no_data shows that the
  // container matters too: an embedded entry is left alone when there are no data blocks.
  const struct {
    uint8_t kind;
    bool answer;
    const std::string* bytes;
    int images, data;
    std::string message;  // empty: no failure
  } rows[] = {
      {dsn::kindImage, true, &bytes, 1, 0, ""},
      {dsn::kindGradient, true, &bytes, 1, 0, ""},
      {dsn::kindSvg, true, &bytes, 0, 1, ""},
      {dsn::kindEmbedded, true, &bytes, 0, 1, ""},
      {dsn::kindCircle, true, &bytes, 0, 0, ""},      // names nothing of the container
      {dsn::kindEmbedded, true, &no_data, 0, 0, ""},  // no data blocks: LoadData is not asked
      {dsn::kindImage, false, &bytes, 1, 0, "Failed to assign image !~)(code 7)"},
      {dsn::kindSvg, false, &bytes, 0, 1, "Failed to assign data !~)(code 8)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.kind) + (r.answer ? " takes" : " refuses"));
    auto design = design_test::empty_design();
    // One element in the back layer's nested group, one plain entry in the glass layer.
    dsn::cDrawEntries& group = design_test::add_group(*design->LayerByChar('1'), "outer");
    // Two groups deep, so the walk has to go down into groups and not just along the layer.
    dsn::cDrawEntries& inner = design_test::add_group(group, "inner");
    dsn::rDrawEntry* deep = design_test::add_entry(inner, r.kind, "deep");
    // The entry owns the element from the next line on. The raw pointer stays valid for the
    // counters as long as the design lives.
    auto* deep_element = new RecordingElement(r.answer);
    deep->element.reset(deep_element);
    // A link other than 0 on both entries makes the clearing visible.
    deep->container_link = 5;
    dsn::rDrawEntry* plain = design_test::add_entry(*design->LayerByChar('3'), dsn::kindCircle, "plain");
    plain->container_link = 7;

    stream_of s(*r.bytes);
    dsn::cXFile x;
    ASSERT_TRUE(x.Open(&s.flow, cnXFileHeader));
    pmk::cException sink;
    // A refusal is thrown as an exception; guarded catches it, puts it into sink and returns
    // false.
    const bool ok = pmk::guarded(&sink, [&] { cLoadSkin::AssignContainerObjects(*design, x); });
    EXPECT_EQ(ok, r.message.empty());
    if (!ok) {
      ASSERT_NE(sink.ExceptionLog(), nullptr);
      EXPECT_EQ(std::string(sink.ExceptionLog()->Record(1)->message), r.message);
    }
    EXPECT_EQ(deep_element->images, r.images);
    EXPECT_EQ(deep_element->data, r.data);
    // The link is cleared even when the element refuses or is not asked.
    EXPECT_EQ(deep->container_link, 0);
    // A refusal in the back layer ends the walk, so the entry in the glass layer is checked only
    // when nothing failed.
    if (r.message.empty()) {
      EXPECT_EQ(plain->container_link, 0);
    }
  }
  // The messages themselves come from the one table.
  EXPECT_EQ(dsn::LoadSkinMessage(dsn::tLoadSkinFailure::lsfAssignImage),
            "Failed to assign image !~)(code 7)");
  // The detail goes between the braces of the structure message, the place the star stands for in
  // the failure test above.
  EXPECT_EQ(dsn::LoadSkinMessage(dsn::tLoadSkinFailure::lsfStructure, "PE1"),
            "Failed reading document structure !~){PE1}~)(code 6)");
}

TEST(LoadSkin, AContainerWithAPictureAnSvgBlockASoundAndAWebPictureLoads) {
  // The SVG text is packed deflated and the sound as plain bytes, so the two data blocks cover
  // both forms.
  const std::string svg = dlpack::deflate_bytes(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"20\"><rect width=\"10\" "
      "height=\"20\" fill=\"red\"/></svg>");
  // The length is given because the text has zero bytes in it; without it the string would end
  // after five characters instead of 16.
  const std::string wav("RIFF\x24\0\0\0WAVEfmt ", 16);
  std::string layers =
      "~[back <group>]\r\n"
      "~{draw_image <name=face;x=0;y=0;width=1;height=1;link=\"img:1\">}\r\n"
      "~{draw_svg <name=logo;x=0;y=0;width=0.5;height=0.5;link=\"svg:2\">}\r\n"
      "~{draw_image <name=cam;x=0;y=0;width=0.3;height=0.3;webimg=yes;link=\"http://cam.invalid/now.jpg\";"
      "refr=60>}\r\n"
      "~]\r\n"
      "~[resources <group>]\r\n~{embedded <name=alarm_sound;filename=\"ring.wav\";link=\"uid:3\">}\r\n~]\r\n";
  std::string document = kLoadableDocument;
  // The layers have to stand inside the root section, so they go in front of its closing mark,
  // searched from the end.
  document.insert(document.rfind("~\\\\"), layers);
  const struct {
    const char* why;
    std::string from, to;  // a change of the document
    std::string message;   // empty: it loads
  } rows[] = {
      {"as packed", "", "", ""},
      {"a picture the container lacks", "img:1", "img:5", "Failed to assign image !~)(code 7)"},
      {"a data block the container lacks", "svg:2", "svg:9", "Failed to assign data !~)(code 8)"},
      {"a sound block the container lacks", "uid:3", "uid:8", "Failed to assign data !~)(code 8)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    std::string text = document;
    // Changing the number in a link makes it point at nothing in the container, which stays the
    // same in every row. The first row changes nothing.
    if (!r.from.empty()) text.replace(text.find(r.from), r.from.size(), r.to);
    dlpack::Writer w;
    w.Image(1, design_test::solid_png(4, 3, 0, 128, 255));
    w.Data(2, svg);
    w.Data(3, wav);
    w.Document(text);
    stream_of s(w.Finish());
    cLoadSkin job("", cnXFileHeader, &s.flow);
    const bool loaded = job.Start(false);
    if (!r.message.empty()) {
      EXPECT_FALSE(loaded);
      EXPECT_EQ(failure_of(job), r.message);
      // A failed job has no design to look into, so the checks below are for the first row.
      continue;
    }
    ASSERT_TRUE(loaded) << failure_of(job);
    std::unique_ptr<dsn::rSkinClock> design = job.DetachClock();
    ASSERT_NE(design, nullptr);
    const dsn::rDrawEntry* face = design->FindEntryByName("face");
    ASSERT_TRUE(face != nullptr && face->element);
    // The size of 4 by 3 shows that the link img:1 brought in the packed picture itself.
    ASSERT_EQ(face->element->ImageCount(), 1);
    EXPECT_EQ(face->element->Image(1)->Width(), 4);
    EXPECT_EQ(face->element->Image(1)->Height(), 3);
    const dsn::rDrawEntry* logo = design->FindEntryByName("logo");
    ASSERT_TRUE(logo != nullptr && logo->element);
    EXPECT_EQ(logo->element->DataCount(), 1);
    // Entries of the resources section are looked up by FindResource, those of the layers by
    // FindEntryByName.
    const dsn::rDrawEntry* sound = design->FindResource("alarm_sound");
    ASSERT_TRUE(sound != nullptr && sound->element);
    const void* data = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(sound->element->Data(1, data, size));
    // The string is built with its size so that the zero bytes in the sound are compared too.
    EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)), wav);
    // The web picture waits for the host's permission; the container has nothing for it.
    const dsn::rDrawEntry* cam = design->FindEntryByName("cam");
    ASSERT_TRUE(cam != nullptr && cam->element);
    EXPECT_EQ(cam->element->ImageCount(), 0);
  }
}

}  // namespace
