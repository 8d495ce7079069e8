/*
 * Exercises the image and SVG elements of a design layer, from tag text to loaded picture. Layer
 * bodies are mostly parsed with read_layer, and the tests check fields on the elements and link
 * numbers on their list entries. Reading a tag only records its link; the pixels or drawing arrive
 * later, from an opened container or an image list. Two tests also write the layer back as text,
 * to pin which properties survive a load or a second reading.
 */
#include "design/com_obj_images.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "design/com_draw_entries.h"
#include "design/com_xfile.h"
#include "images/pmk_bitmaps.h"
#include "render/pmk_svg.h"
#include "tests/design/container_fixtures.h"
#include "tests/design/layer_fixtures.h"

namespace {

using namespace dsn;
using design_test::layer_body;
using design_test::read_layer;
using design_test::write_layer;

// Width and height differ so that a swap of the two would show when the view size is checked after
// loading.
const std::string kDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"20\"><rect width=\"10\" height=\"20\" "
    "fill=\"red\"/></svg>";

// The two paths take entries 0 and 1 of the layer, so the images under test are entries 2 and 3.
TEST(DesignImageElements, ImageTagReadsItsProperties) {
  auto l = read_layer(
      "~[draw_path <name=p>]~{moveto <x=0;y=0>}~{lineto <x=1;y=1>}~]~[draw_path <name=empty>]~]"
      "~{draw_image <name=Clock_Image;x=0;y=0.1;width=0.5;height=\"scdx\";angle=0.25;clip=p;cx1=10;cx2=10;"
      "cy1=2.5;isprem=no;border=yes;link=\"img:12\";href=\"https://example.org/\";refr=30>}"
      "~{draw_image <x=0;y=0;width=1;height=1;clip=empty;webimg=yes;link=\"img:3\">}");
  ASSERT_TRUE(l->ok) << l->error;
  auto& a = l->element<rObjImage>(2);
  EXPECT_EQ(a.clock_image, 1) << "the name is compared without case";
  // The quoted expression is used as it evaluates, 380 for scdx, while the plain number 0.5 of the
  // width is multiplied by the face size.
  EXPECT_NEAR(a.height.Current(), 380, 1e-9);
  EXPECT_NEAR(a.width.Current(), 0.5 * l->design->FaceSize(), 1e-9);
  ASSERT_NE(a.clip, nullptr);
  EXPECT_EQ(a.clip->entry(), l->at(0));
  EXPECT_EQ(a.crop_left, 10);
  EXPECT_EQ(a.crop_right, 10);
  EXPECT_EQ(a.crop_top, 0) << "a real is no integer";
  EXPECT_EQ(a.premultiplied, 0);
  EXPECT_EQ(a.border, 1);
  // The tag has no dowimg property, so this is the value an image has without it.
  EXPECT_EQ(a.download, 1);
  EXPECT_EQ(a.refresh_interval, 30);
  // The number from "img:12" is kept on the list entry, not on the element.
  EXPECT_EQ(l->at(2)->container_link, 12);
  const auto& b = l->element<rObjImage>(3);
  EXPECT_EQ(b.clip, nullptr) << "a path without commands is no clip, and no failure";
  EXPECT_EQ(b.clock_image, 0);
  EXPECT_TRUE(b.NeedsWebImages());
  EXPECT_EQ(l->at(3)->container_link, 0) << "a web image has no container picture";
}

TEST(DesignImageElements, ImagePictureComesFromTheContainerOrTheList) {
  // Only picture 12 is stored, so the second image's link to 13 has nothing to find in this
  // container.
  design_test::OpenedContainer c(dlpack::Writer()
                                     .Document("~\\dialora@clock\\~\\\\")
                                     .Image(12, design_test::solid_png(4, 3, 1, 2, 3))
                                     .Finish());
  ASSERT_TRUE(c.ok);
  auto l = read_layer(
      "~{draw_image <x=0;y=0;width=1;height=1;link=\"img:12\";href=\"h\">}"
      "~{draw_image <x=0;y=0;width=1;height=1;link=\"img:13\">}");
  ASSERT_TRUE(l->ok) << l->error;
  auto& a = l->element<rObjImage>(0);
  EXPECT_EQ(a.ImageCount(), 0);
  std::string text = write_layer(*l->list());
  EXPECT_NE(text.find(";isprem=yes;border=no;dowimg=yes;webimg=no;link=\"img:12\";href=\"h\">}"),
            std::string::npos)
      << "a picture not loaded keeps its link\n"
      << text;
  ASSERT_TRUE(a.LoadImages(&c.x));
  ASSERT_EQ(a.ImageCount(), 1);
  // Pictures are numbered from 1. The stored one is 4 wide and 3 high, and asking for number 2
  // when the count is 1 gives null.
  EXPECT_EQ(a.Image(1)->Width(), 4);
  EXPECT_EQ(a.Image(2), nullptr);
  EXPECT_EQ(a.link, "h") << "once loaded the link text is the href";
  EXPECT_FALSE(l->element<rObjImage>(1).LoadImages(&c.x)) << "a missing picture fails the load";
  // By now a.link holds the href, yet the written tag must still carry "img:12" as its link, so
  // loading must not cost the element its container number.
  text = write_layer(*l->list());
  EXPECT_NE(
      text.find("  ~{draw_image <entry;x=0;y=0;width=1;height=1;isprem=yes;border=no;dowimg=yes;webimg=no;"
                "link=\"img:12\";href=\"h\">}\r\n"),
      std::string::npos)
      << text;

  // The second source of pictures: the list entry gets number 13, which the second image links to,
  // and takes over the picture released by the first image. TakeImages must then move it on and
  // leave the entry's pointer null, so that the picture has one owner at a time.
  cImageList list;
  auto* e = static_cast<rImageListEntry*>(list.Append());
  e->number = 13;
  e->picture = a.picture.release();
  e->data = nullptr;
  e->size = 0;
  auto& b = l->element<rObjImage>(1);
  ASSERT_TRUE(b.TakeImages(&list));
  EXPECT_EQ(e->picture, nullptr);
  EXPECT_EQ(b.ImageCount(), 1);
  EXPECT_EQ(b.link, "");
}

// The error must equal the phase exactly. PE86 covers an image with its height missing or given as
// a list; the PE85s endings 1 to 4 tell apart an SVG's unknown transform name, a transform that is
// no name, a usetransf other than yes or no, and an unquoted link number. In the fourth case m
// exists, but not as a matrix.
TEST(DesignImageElements, EachFailureRaisesItsPhase) {
  const struct {
    const char* body;
    const char* phase;
  } cases[] = {
      {"~{draw_image <x=0;y=0;width=1>}", "PE86"},
      {"~{draw_image <x=0;y=0;width=1;height=[1]>}", "PE86"},
      {"~[matrix <name=m>]~]~{draw_svg <transform=nothing>}", "PE85s1"},
      {"~<#m=1>~{draw_svg <transform=m>}", "PE85s1"},
      {"~{draw_svg <transform=1>}", "PE85s2"},
      {"~{draw_svg <usetransf=1>}", "PE85s3"},
      {"~{draw_svg <link=7>}", "PE85s4"},
  };
  for (const auto& c : cases) {
    auto l = read_layer(c.body);
    EXPECT_FALSE(l->ok) << c.body;
    EXPECT_EQ(l->error, c.phase) << c.body;
  }
}

// The block names transform twice, first the matrix m and then the number 1. The single tag form
// fails on such a number, whereas here the block still reads and keeps m.
TEST(DesignImageElements, SvgBlockReadsResourceAndAnimations) {
  auto l = read_layer(
      "~[matrix <name=m>]~{rotate <angle=0.5>}~]"
      "~[draw_svg <name=a;x=0;y=0;width=0;height=20;transform=m;usetransf=yes;link=\"svg:7\";transform=1;"
      "resource=digit>]~{animation@anCX <used=yes;kind=LINEAR;minv=0;maxv=1>}~{draw_line <x1=0>}"
      "~{animation@anDY <used=yes>}~]"
      "~{draw_svg <x=0;y=0;width=1;height=1;link=\"img:3\">}");
  ASSERT_TRUE(l->ok) << l->error;
  // The draw_line inside the block must not become a fourth entry of the layer.
  EXPECT_EQ(l->kinds(), (std::vector<uint8_t>{kindMatrix, kindSvg, kindSvg}))
      << "the tags inside the block are the element's";
  const auto& a = l->element<rObjSVG>(1);
  ASSERT_NE(a.transform, nullptr) << "a refused transform of the block form is passed over";
  EXPECT_EQ(a.use_transform, 1);
  EXPECT_EQ(a.link_number, 7u);
  EXPECT_EQ(l->at(1)->container_link, 7);
  EXPECT_EQ(a.resource_flag, 0) << "no resources entry of that name";
  // The tags anCX and anDY fill the slots anX and anHeight, and the slot anY stays empty.
  ASSERT_NE(a.animations[rObjSVG::anX], nullptr);
  ASSERT_NE(a.animations[rObjSVG::anHeight], nullptr);
  // The x value points at the very animation its slot owns, so the slot must not be replaced or
  // cleared without updating x.
  EXPECT_EQ(a.x.animation, a.animations[rObjSVG::anX].get());
  EXPECT_EQ(a.animations[rObjSVG::anY], nullptr);
  EXPECT_EQ(l->element<rObjSVG>(2).link_number, 0u) << "an image link is no SVG link";
  const std::string text = write_layer(*l->list());
  EXPECT_NE(
      text.find("  ~[draw_svg <entry;name=\"a\";x=0;y=0;width=0;height=20;transform=\"m\";usetransf=yes;"
                "link=\"svg:7\">]\r\n    ~{animation@anCX <"),
      std::string::npos)
      << text;
  // An SVG read from a single tag is written in block form, and its refused image link is left
  // out.
  EXPECT_NE(text.find("  ~[draw_svg <entry;x=0;y=0;width=1;height=1;usetransf=no>]\r\n  ~]\r\n"),
            std::string::npos)
      << text;
  // Reading the written text and writing it again must change nothing, which catches a property
  // that is written in a form the reader does not take back.
  auto again = read_layer(layer_body(text));
  ASSERT_TRUE(again->ok) << again->error;
  EXPECT_EQ(write_layer(*again->list()), text);
}

TEST(DesignImageElements, SvgResourceNamesADrawingOfTheResources) {
  auto l = read_layer("");
  rSkinClock& d = *l->design;
  const auto read_resources = [&](const std::string& body) {
    // The cursor points into the parsed tokens, so they have to stay alive until ParseLayer
    // returns. Tokens ahead of the group's opening structure are skipped.
    auto parsed = design_test::parse("~[resources <group>]" + body + "~]");
    const mkp::rRMToken* cursor = parsed.first();
    while (cursor != nullptr && cursor->kind != mkp::RMT_STRUCTURE) cursor = cursor->next;
    EXPECT_TRUE(pmk::guarded(&d, [&] { ParseLayer(d, cursor, "resources", d.layers[0].get()); }));
  };
  // Each drawing stands before the one that borrows it: plain has a link of its own, borrowing
  // uses plain, and twice tries to use borrowing.
  read_resources(
      "~[draw_svg <name=plain;link=\"svg:1\">]~]~[draw_svg <name=borrowing;resource=plain>]~]"
      "~[draw_svg <name=twice;resource=borrowing>]~]~{draw_line <name=line;x1=0;y1=0;x2=1;y2=1>}");
  const cDrawEntries& r = *d.layers[0];
  const auto& borrowing = static_cast<const rObjSVG&>(*r.FindByNameFlat("borrowing")->element);
  EXPECT_EQ(borrowing.resource_flag, 1);
  EXPECT_EQ(borrowing.resource->entry(), r.FindByNameFlat("plain"));
  EXPECT_EQ(static_cast<const rObjSVG&>(*r.FindByNameFlat("twice")->element).resource_flag, 0)
      << "a drawing that borrows is not lent";
  // An element outside any list is enough here, since the lookup goes through the design. The name
  // "line" exists but belongs to a draw_line, so it is refused just like a name that is not there.
  rObjSVG svg;
  EXPECT_FALSE(svg.SetResource(d, "line"));
  EXPECT_FALSE(svg.SetResource(d, "nothing"));
  EXPECT_TRUE(svg.SetResource(d, "plain"));
  EXPECT_TRUE(svg.SetResource(d, ""));
  EXPECT_EQ(svg.resource_flag, 0);
}

// Each block fails at a different step: 8 does not inflate, 9 inflates to text that is no SVG, and
// 10 is not in the container. Link 0 means no drawing is wanted, so the load succeeds with a count
// of 0.
TEST(DesignImageElements, SvgDrawingComesFromItsCompressedBlock) {
  const std::string stored = dlpack::deflate_bytes(kDrawing);
  design_test::OpenedContainer c(dlpack::Writer()
                                     .Document("~\\dialora@clock\\~\\\\")
                                     .Data(7, stored)
                                     .Data(8, "not a zlib stream")
                                     .Data(9, dlpack::deflate_bytes("<html/>"))
                                     .Finish());
  ASSERT_TRUE(c.ok);
  const struct {
    const char* link;
    bool loads;
    int32_t count;
  } cases[] = {
      {"svg:7", true, 1}, {"svg:8", false, 0}, {"svg:9", false, 0}, {"svg:10", false, 0}, {"svg:0", true, 0},
  };
  for (const auto& k : cases) {
    auto l = read_layer(std::string("~{draw_svg <link=\"") + k.link + "\">}");
    ASSERT_TRUE(l->ok) << l->error;
    auto& svg = l->element<rObjSVG>(0);
    EXPECT_EQ(svg.LoadData(&c.x), k.loads) << k.link;
    EXPECT_EQ(svg.DataCount(), k.count) << k.link;
    // The picture exists exactly when the count is 1, so a failed load must not leave a half-made
    // one behind.
    EXPECT_EQ(svg.picture != nullptr, k.count == 1) << k.link;
  }
  auto l = read_layer("~{draw_svg <link=\"svg:7\">}");
  auto& svg = l->element<rObjSVG>(0);
  ASSERT_TRUE(svg.LoadData(&c.x));
  // Data counts from 1 like the images, and hands back a pointer and a size. The bytes are the
  // compressed ones, not the SVG text, although the picture was built from the inflated text.
  const void* data = nullptr;
  int32_t size = 0;
  ASSERT_TRUE(svg.Data(1, data, size));
  EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)), stored)
      << "the block is kept as stored";
  EXPECT_NEAR(svg.picture->ViewWidth(), 10, 1e-9);
  EXPECT_NEAR(svg.picture->ViewHeight(), 20, 1e-9);
}

}  // namespace
