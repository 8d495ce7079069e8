// The element parser: turns the tokens of one layer block of a clock design document into the draw
// entries of that layer's list. One table of the entry kinds drives what a tag is recognised as, what
// element object it creates and how its entry holds the value; one table gives every parse failure its
// phase text. A malformed tag raises error 294 with that phase text; the document reader catches it.
//
//   const mkp::rRMToken* cursor = structure_token;         // "~[back <group>]"
//   ParseLayer(design, cursor, "back", design.layers[1].get());
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "design/com_draw_entries.h"
#include "markup/rnmk_token_list.h"

namespace dsn {

class rSkinClock;

// Every parse failure, as (code name, phase text). "PE138-" is followed by the group's role keyword.
// clang-format off
#define DSN_PARSE_PHASES(X) \
  X(pe1, "PE1") X(pe2, "PE2") X(pe3, "PE3") X(pe4, "PE4") X(pe5, "PE5") X(pe6, "PE6") X(pe7, "PE7") \
  X(pe8, "PE8") X(pe9, "PE9") X(pe10, "PE10") X(pe11, "PE11") X(pe12, "PE12") X(pe13, "PE13") \
  X(pe14, "PE14") X(pe15, "PE15") X(pe16, "PE16") X(pe17, "PE17") X(pe18, "PE18") X(pe19, "PE19") \
  X(pe20, "PE20") X(pe21, "PE21") X(pe22, "PE22") X(pe23, "PE23") X(pe24, "PE24") X(pe17b, "PE17b") \
  X(pe18b, "PE18b") X(pe11_2, "PE11-2") X(pe13_2, "PE13-2") X(pe25, "PE25") X(pe26, "PE26") \
  X(pe27, "PE27") X(pe28, "PE28") X(pe29, "PE29") X(pe30, "PE30") X(pe31, "PE31") X(pe32, "PE32") \
  X(pe33, "PE33") X(pe34, "PE34") X(pe35, "PE35") X(pe36, "PE36") X(pe37, "PE37") X(pe38, "PE38") \
  X(pe39, "PE39") X(pe40, "PE40") X(pe41, "PE41") X(pe42, "PE42") X(pe43, "PE43") X(pe44, "PE44") \
  X(pe45, "PE45") X(pe46, "PE46") X(pe47, "PE47") X(pe48, "PE48") X(pe49, "PE49") X(pe50, "PE50") \
  X(pe51, "PE51") X(pe52, "PE52") X(pe53, "PE53") X(pe54, "PE54") X(pe55, "PE55") X(pe56, "PE56") \
  X(pe57, "PE57") X(pe58, "PE58") X(pe59, "PE59") X(pe60, "PE60") X(pe61, "PE61") X(pe62, "PE62") \
  X(pe63, "PE63") X(pe64, "PE64") X(pe65, "PE65") X(pe66, "PE66") X(pe67, "PE67") X(pe68, "PE68") \
  X(pe69, "PE69") X(pe70, "PE70") X(pe71, "PE71") X(pe72, "PE72") X(pe73, "PE73") X(pe74, "PE74") \
  X(pe75, "PE75") X(pe76, "PE76") X(pe77, "PE77") X(pe78, "PE78") X(pe79, "PE79") X(pe80, "PE80") \
  X(pe81, "PE81") X(pe82, "PE82") X(pe83, "PE83") X(pe84, "PE84") X(pe85, "PE85") X(pe86, "PE86") \
  X(pe67b, "PE67b") X(pe68b, "PE68b") X(pe76s, "PE76s") X(pe77s, "PE77s") X(pe78s, "PE78s") \
  X(pe79s, "PE79s") X(pe80s, "PE80s") X(pe81s, "PE81s") X(pe82s, "PE82s") X(pe83s, "PE83s") \
  X(pe84s, "PE84s") X(pe85s, "PE85s") X(pe85s1, "PE85s1") X(pe85s2, "PE85s2") X(pe85s3, "PE85s3") \
  X(pe85s4, "PE85s4") X(pe87, "PE87") X(pe88, "PE88") X(pe89, "PE89") X(pe90, "PE90") \
  X(pe91, "PE91") X(pe92, "PE92") X(pe93, "PE93") X(pe94, "PE94") X(pe95, "PE95") X(pe96, "PE96") \
  X(pe97, "PE97") X(pe98, "PE98") X(pe99, "PE99") X(pe100, "PE100") X(pe101, "PE101") \
  X(pe102, "PE102") X(pe103, "PE103") X(pe104, "PE104") X(pe105, "PE105") X(pe106, "PE106") \
  X(pe107, "PE107") X(pe108, "PE108") X(pe109, "PE109") X(pe110, "PE110") X(pe111, "PE111") \
  X(pe112, "PE112") X(pe113, "PE113") X(pe114, "PE114") X(pe115, "PE115") X(pe116, "PE116") \
  X(pe117, "PE117") X(pe118, "PE118") X(pe119, "PE119") X(pe120, "PE120") X(pe121, "PE121") \
  X(pe122, "PE122") X(pe123, "PE123") X(pe124, "PE124") X(pe125, "PE125") X(pe126, "PE126") \
  X(pe127, "PE127") X(pe128, "PE128") X(pe129, "PE129") X(pe130, "PE130") X(pe131, "PE131") \
  X(pe132, "PE132") X(pe133, "PE133") X(pe134, "PE134") X(pe89b, "PE89b") X(pe99b, "PE99b") \
  X(pe98b, "PE98b") X(pe1c, "PE1c") X(pe2c, "PE2c") X(pe118b, "PE118b") X(pe119b, "PE119b") \
  X(pe133b, "PE133b") X(pe134b, "PE134b") X(pe133c, "PE133c") X(pe134c, "PE134c") X(pe1b, "PE1b") \
  X(pe2b, "PE2b") X(pe3b, "PE3b") X(pe4b, "PE4b") X(pe5b, "PE5b") X(pe6b, "PE6b") X(pe7b, "PE7b") \
  X(pe8b, "PE8b") X(pe136, "PE136") X(pe137, "PE137") X(pe139, "PE139") X(pe140, "PE140") \
  X(pe141, "PE141") X(pe142, "PE142") X(pe143, "PE143") X(pe144, "PE144") X(pe145, "PE145") \
  X(pe146, "PE146") X(pe147, "PE147") X(pe148, "PE148") X(pe149, "PE149") X(pe150, "PE150") \
  X(pe151, "PE151") X(pe152, "PE152") X(pe153, "PE153") X(pe154, "PE154") X(pe155, "PE155") \
  X(pe156, "PE156") X(pe157, "PE157") X(pe158, "PE158") X(pe159, "PE159") X(pe160, "PE160") \
  X(pe161, "PE161") X(pe162, "PE162") X(pe138Role, "PE138-") X(pe160b, "PE160b")
// clang-format on

#define DSN_PARSE_PHASE_ENUM(name, text) name,
enum ePhase : uint16_t { DSN_PARSE_PHASES(DSN_PARSE_PHASE_ENUM) cnPhaseCount };
#undef DSN_PARSE_PHASE_ENUM

std::string_view parse_phase_text(ePhase phase);
// Raises error 294 with the phase text (and the suffix after it).
[[noreturn]] void parse_fail(ePhase phase, std::string_view suffix = {});

// How a tag stands in a layer: M a tag with properties, S a structure block, P a property span.
enum : uint8_t { formNone, formTag, formBlock, formSpan };

// One kind as the parser makes it: its tag, its form, whether the entry counts as an element (the
// web-picture walk visits those) and how its element object is made (nil: not made by this parser).
struct rKindInfo {
  uint8_t kind;
  std::string_view tag;
  uint8_t form;
  uint8_t object_flag;
  rObjElement* (*create)();
};

// The kind's row; a row of kind 0 outside 1..47.
const rKindInfo& kind_info(uint8_t kind);

// Appends an entry to the list and applies the common properties of a tag or block ("name", "type",
// "show", "isok"; "#" declarations skipped).
rDrawEntry* ReadEntryProperties(const mkp::cRMProperties* properties, cDrawEntries* list);
// "entry", then ";name=" and the quoted name when there is one, ";type=" and the role's word when
// the role is not 0.
std::string EntryPropertiesText(const rDrawEntry& entry);

// The cursor must stand on the unlabelled structure block of that name: false otherwise. Reads every
// token up to the block's end into list and leaves the cursor on the last token read. Raises 294 with
// a phase text on a malformed tag.
bool ParseLayer(rSkinClock& design, const mkp::rRMToken*& cursor, std::string_view name, cDrawEntries* list);

}  // namespace dsn
