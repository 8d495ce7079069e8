/*
 * Loads raster and SVG pictures by name, from a temporary folder or from bytes put in the resource
 * registry, and checks which codec comes back, or that nothing does. The raster bytes are built in
 * memory with chosen sizes, so width and height tell which source was read. A folder watch built
 * on inotify shows whether a load touched the disk and in which mode it opened the file.
 * Registered names are not removed by these tests, so each test that registers uses a name of its
 * own.
 */
#include "render/pmk_image_load.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/pmk_resources.h"
#include "images/pmk_jng.h"
#include "images/pmk_jpeg.h"
#include "images/pmk_png.h"
#include "tests/images/jpeg_fixtures.h"
#include "tests/support/framework_names.h"
#include "tests/support/png_peer.h"
#include "tests/support/temp_folder.h"

namespace {

using rnd::cImageSVG;
using rnd::image_load_file;
using rnd::svg_load_file;

enum class kind { jpeg, png, jng };

// A w×h colour JPEG made by libjpeg.
std::string jpeg_bytes(int w, int h) {
  img_test::jpeg_spec spec;
  spec.width = w;
  spec.height = h;
  const std::vector<uint8_t> b = img_test::make_jpeg(spec, img_test::smooth_rgb);
  return std::string(b.begin(), b.end());
}

// A w×h 8-bit RGB PNG, rows unfiltered.
std::string png_bytes(int w, int h) {
  std::string rows;
  // A row is one filter byte, 0 for none, and 3 × w samples. A 5 × 3 picture thus deflates 3 × (1
  // + 15) = 48 bytes; a missing filter byte would shift the samples that follow.
  for (int y = 0; y < h; ++y) {
    rows += '\0';
    for (int x = 0; x < 3 * w; ++x) rows += char(x * 7 + y);
  }
  return png_test::signature() + png_test::ihdr(uint32_t(w), uint32_t(h), 8, 2) +
         png_test::chunk("IDAT", png_test::deflated(rows)) + png_test::iend();
}

// A w×h colour JNG without alpha: the JPEG stream in one JDAT chunk.
std::string jng_bytes(int w, int h) {
  // The header data is two 32-bit numbers, width and height, and eight single bytes: 16 bytes in
  // all.
  std::string jhdr;
  png_test::put32(jhdr, uint32_t(w));
  png_test::put32(jhdr, uint32_t(h));
  jhdr += png_test::bytes({10, 8, 8, 0, 0, 0, 0, 0});
  return std::string(reinterpret_cast<const char*>(img::cnJNG_Signature), 8) + png_test::chunk("JHDR", jhdr) +
         png_test::chunk("JDAT", jpeg_bytes(w, h)) + png_test::iend();
}

std::string bytes_of(kind k, int w, int h) {
  switch (k) {
    case kind::jpeg:
      return jpeg_bytes(w, h);
    case kind::png:
      return png_bytes(w, h);
    case kind::jng:
      return jng_bytes(w, h);
  }
  return {};
}

bool is_kind(img::cImage* image, kind k) {
  switch (k) {
    case kind::jpeg:
      return dynamic_cast<img::cImageJPEG*>(image) != nullptr;
    case kind::png:
      // The second cast keeps a JNG image from counting as a PNG, should the first cast accept it
      // as well.
      return dynamic_cast<img::cImagePNG*>(image) != nullptr &&
             dynamic_cast<img::cImageJNG*>(image) == nullptr;
    case kind::jng:
      return dynamic_cast<img::cImageJNG*>(image) != nullptr;
  }
  return false;
}

// A rectangle 40 wide and 10 high.
constexpr const char* kBar = "<svg><rect x='0' y='0' width='40' height='10' fill='red'/></svg>";

// The folder writes files by host path while the loaders take names in framework form, so a disk
// name is converted here before it is loaded.
std::string framework_path(const test_support::temp_folder& folder, const std::string& name) {
  return platform_test::framework_form(folder.at(name));
}

TEST(ImageLoadFile, ExtensionChoosesTheCodecWhateverItsCase) {
  struct Row {
    const char* file;
    kind k;
  };
  const Row rows[] = {{"a.JPEG", kind::jpeg}, {"b.jpg", kind::jpeg}, {"c.Jpeg", kind::jpeg},
                      {"d.png", kind::png},   {"e.PNG", kind::png},  {"f.jng", kind::jng}};
  test_support::temp_folder folder;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    folder.write(row.file, bytes_of(row.k, 5, 3));
    // The caller owns the returned image; holding it in a unique_ptr frees it even when an ASSERT
    // leaves the test early.
    std::unique_ptr<img::cImage> image(image_load_file(framework_path(folder, row.file).c_str()));
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(is_kind(image.get(), row.k));
    EXPECT_TRUE(image->IsOpened());
    EXPECT_EQ(image->Width(), 5);
    EXPECT_EQ(image->Height(), 3);
  }
}

// Opening a file shows in the folder's inotify events, so a name that is refused on its extension can
// be seen never to reach the disk.
class folder_watch {
 public:
  explicit folder_watch(const std::string& posix_folder) {
    // Non-blocking mode makes read fail once the queue is empty, which is what ends the loop in
    // events(); a blocking descriptor would hang there.
    fd_ = inotify_init1(IN_NONBLOCK);
    // Watching the folder reports events for the files in it. The two close masks tell whether a
    // file had been opened for writing, whether or not anything was written.
    if (fd_ >= 0) inotify_add_watch(fd_, posix_folder.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
  }
  ~folder_watch() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // The event masks since the last call.
  std::vector<uint32_t> events() {
    std::vector<uint32_t> out;
    // The buffer is read as inotify_event records, so it needs their alignment and not that of
    // char.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        out.push_back(e->mask);
        // Records vary in length: a fixed header, then len bytes of file name with its padding.
        // Stepping by the header size alone would land inside the name.
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
    return out;
  }

 private:
  int fd_ = -1;
};

// True if at least one event has a bit of the mask set; an event may carry other bits as well.
bool has(const std::vector<uint32_t>& events, uint32_t mask) {
  for (uint32_t e : events)
    if (e & mask) return true;
  return false;
}

TEST(ImageLoadFile, UnknownExtensionGivesNilWithoutTouchingTheDisk) {
  test_support::temp_folder folder;
  folder_watch watch(folder.path());
  ASSERT_TRUE(watch.ok());
  // The names cover near misses: a shortened or lengthened extension, an empty one, none at all,
  // and a known one that is not the last.
  for (const char* file : {"a.jpe", "b.svg", "c.gif", "noextension", "d.jpg.bak", "e.", "f.pngx"}) {
    SCOPED_TRACE(file);
    // Valid JPEG bytes: only the extension may refuse them.
    folder.write(file, jpeg_bytes(4, 4));
    // Throws away the events caused by writing the file, so what is seen after the load comes from
    // the load. The kernel queues an event as the file operation happens, so no wait is needed.
    watch.events();
    EXPECT_EQ(image_load_file(framework_path(folder, file).c_str()), nullptr);
    EXPECT_TRUE(watch.events().empty());
  }
  EXPECT_EQ(image_load_file(nullptr), nullptr);
  EXPECT_EQ(image_load_file(""), nullptr);
}

TEST(ImageLoadFile, ReadOnlyFileLoadsAndIsNeverOpenedForWriting) {
  test_support::temp_folder folder;
  const std::string posix = folder.write("ro.png", png_bytes(6, 2));
  ASSERT_EQ(chmod(posix.c_str(), 0444), 0);
  folder_watch watch(folder.path());
  ASSERT_TRUE(watch.ok());
  std::unique_ptr<img::cImage> image(image_load_file(framework_path(folder, "ro.png").c_str()));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Width(), 6);
  // The permission bits do not bind a privileged user, the close event tells either way.
  const std::vector<uint32_t> events = watch.events();
  // A close without write access proves that the file was really opened and the watch works;
  // without it, the missing write event below would prove nothing.
  EXPECT_TRUE(has(events, IN_CLOSE_NOWRITE));
  EXPECT_FALSE(has(events, IN_CLOSE_WRITE));
  chmod(posix.c_str(), 0644);
}

TEST(ImageLoadFile, RegisteredNameWinsOverTheDiskFile) {
  test_support::temp_folder folder;
  folder.write("both.png", png_bytes(2, 2));
  const std::string name = framework_path(folder, "both.png");
  // Its 7 × 1 size differs from the 2 × 2 file of the same name, so the width shows which one was
  // loaded. Being static, the bytes outlive the test, as the registration does.
  static const std::string registered = png_bytes(7, 1);
  ASSERT_NE(pmk::resource_register(name, registered.data(), int32_t(registered.size())), nullptr);
  std::unique_ptr<img::cImage> image(image_load_file(name.c_str()));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Width(), 7);
  EXPECT_EQ(image->Height(), 1);
}

TEST(ImageLoadFile, RegistryLookupIgnoresCaseAndTrailingBlanks) {
  static const std::string jng = jng_bytes(3, 9);
  ASSERT_NE(pmk::resource_register("Embedded\\Dial.jng", jng.data(), int32_t(jng.size())), nullptr);
  // The last name ends in two blanks, so the choice of codec by extension has to cope with them as
  // well as the lookup.
  for (const char* name : {"Embedded\\Dial.jng", "EMBEDDED\\DIAL.JNG", "embedded\\dial.jng  "}) {
    SCOPED_TRACE(name);
    std::unique_ptr<img::cImage> image(image_load_file(name));
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(is_kind(image.get(), kind::jng));
    EXPECT_EQ(image->Height(), 9);
  }
}

TEST(ImageLoadFile, BytesTheCodecRefusesGiveNil) {
  const std::string png = png_bytes(8, 8);
  const std::string jpeg = jpeg_bytes(8, 8);
  struct Row {
    const char* file;
    std::string bytes;
  };
  // The first three rows hold whole, valid pictures of another format, so null there shows that
  // the extension fixes the codec and the content is not used to pick a different one. The others
  // are cut short, empty or no picture at all.
  const Row rows[] = {
      {"jpeg-inside.png", jpeg},
      {"png-inside.jpg", png},
      {"png-inside.jng", png},
      {"truncated.png", png.substr(0, png.size() / 2)},
      {"truncated.jpg", jpeg.substr(0, 40)},
      {"empty.png", ""},
      {"noise.jpeg", std::string(300, '\x5a')},
  };
  test_support::temp_folder folder;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    folder.write(row.file, row.bytes);
    EXPECT_EQ(image_load_file(framework_path(folder, row.file).c_str()), nullptr);
  }
  // The signature takes 8 bytes and the IHDR chunk 25, so a cut at 60 falls inside the IDAT chunk:
  // the header is whole but the pixels are not.
  static const std::string damaged = png.substr(0, 60);
  ASSERT_NE(pmk::resource_register("damaged-embedded.png", damaged.data(), int32_t(damaged.size())), nullptr);
  EXPECT_EQ(image_load_file("damaged-embedded.png"), nullptr);
}

TEST(ImageLoadFile, SoftAlphaComesWithoutTheBackgroundBlend) {
  // An RGBA PNG with a white bKGD chunk, as GIMP writes them: a half-transparent red and a fully
  // transparent blue. Drawn over anything, the colours must be the stored ones with their alpha; the
  // codec's own default still blends (that is the option being switched off here).
  static const std::string png =
      png_test::signature() + png_test::ihdr(2, 1, 8, 6) +
      png_test::chunk("bKGD", png_test::bytes({0, 255, 0, 255, 0, 255})) +
      png_test::chunk("IDAT", png_test::deflated(png_test::bytes({0, 200, 0, 0, 128, 0, 0, 200, 0}))) +
      png_test::iend();
  ASSERT_NE(pmk::resource_register("halo.png", png.data(), int32_t(png.size())), nullptr);
  std::unique_ptr<img::cImage> image(image_load_file("halo.png"));
  ASSERT_NE(image, nullptr);
  // These are the IDAT bytes as stored, without the filter byte that leads the row.
  EXPECT_EQ(png_test::pixels_of(image->Bitmap(0)).rgba, (std::vector<uint8_t>{200, 0, 0, 128, 0, 0, 200, 0}));
  // Opened directly, the codec blends with white. Green and blue, stored as 0 in the first pixel,
  // become 255 - 127.5 = 127.5, floored to 127.
  img::cImagePNG codec;
  ASSERT_TRUE(png_test::open_png(codec, png));
  // 255 + (200 - 255) * 128 / 256 = 227.5, floored to 227; alpha 0 takes the background whole.
  EXPECT_EQ(png_test::pixels_of(codec.Bitmap(0)).rgba,
            (std::vector<uint8_t>{227, 127, 127, 128, 255, 255, 255, 0}));
}

TEST(ImageLoadFile, NameNeitherRegisteredNorOnDiskGivesNil) {
  test_support::temp_folder folder;
  // These names carry known extensions, so they get past that check and null must come from
  // finding no bytes: a missing file, a missing folder, a network name and a drive path.
  for (const std::string& name :
       {framework_path(folder, "missing.png"), framework_path(folder, "gone") + "\\x.jpg",
        std::string("\\\\server\\share\\x.png"), std::string("C:\\x.jpg")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(image_load_file(name.c_str()), nullptr);
  }
}

TEST(SvgLoadFile, LoadsFromDiskAndFromTheRegistry) {
  test_support::temp_folder folder;
  // The upper-case extension shows that the SVG loader ignores case too.
  folder.write("bar.SVG", kBar);
  std::unique_ptr<cImageSVG> disk(svg_load_file(framework_path(folder, "bar.SVG").c_str()));
  ASSERT_NE(disk, nullptr);
  EXPECT_TRUE(disk->IsOpened());
  pmk::rRectD bounds{};
  disk->GetBounds(bounds);
  EXPECT_DOUBLE_EQ(bounds.right - bounds.left, 40.0);
  EXPECT_DOUBLE_EQ(bounds.bottom - bounds.top, 10.0);

  static const std::string square = "<svg><rect x='0' y='0' width='5' height='5'/></svg>";
  ASSERT_NE(pmk::resource_register("digits\\square.svg", square.data(), int32_t(square.size())), nullptr);
  // Differs from the registered name in case and by a trailing blank. The square is 5 wide and the
  // bar 40, so the bounds tell the two apart.
  std::unique_ptr<cImageSVG> embedded(svg_load_file("Digits\\Square.svg "));
  ASSERT_NE(embedded, nullptr);
  embedded->GetBounds(bounds);
  EXPECT_DOUBLE_EQ(bounds.right - bounds.left, 5.0);
}

TEST(SvgLoadFile, OtherExtensionsMissingAndDamagedFilesGiveNil) {
  test_support::temp_folder folder;
  // The first two files hold a valid SVG, so their extension alone can refuse them. The next two
  // have the right extension but unusable content, and missing.svg is not written at all.
  folder.write("bar.png", kBar);
  folder.write("bar.svgz", kBar);
  folder.write("broken.svg", "<svg><rect x='0' y='0' width='40'");
  folder.write("not-xml.svg", png_bytes(2, 2));
  for (const char* file : {"bar.png", "bar.svgz", "broken.svg", "not-xml.svg", "missing.svg"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(svg_load_file(framework_path(folder, file).c_str()), nullptr);
  }
  EXPECT_EQ(svg_load_file(nullptr), nullptr);
  // And the raster loader refuses the SVG picture.
  folder.write("bar.svg", kBar);
  EXPECT_EQ(image_load_file(framework_path(folder, "bar.svg").c_str()), nullptr);
}

}  // namespace
