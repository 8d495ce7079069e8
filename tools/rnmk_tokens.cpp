// rnmk_tokens: prints the token list of a Runemark file, one token a line, to look at a document
// the way its readers see it. Exit status 1 when the file cannot be read or parsed.
//   rnmk_tokens design.dl
#include <cstdio>
#include <string>

#include "framework/pmk_exception.h"
#include "framework/pmk_file_flow.h"
#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "markup/rnmk_parser.h"
#include "markup/rnmk_token_text.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rnmk_tokens <file>\n");
    return 2;
  }
  pmk::framework_startup();
  img::images_startup();
  int status = 0;
  {
    pmk::cFileFlow flow(argv[1], pmk::cnFileFlowRead);
    mkp::cParserRunemark parser;
    if (!flow.Open()) {
      std::fprintf(stderr, "rnmk_tokens: cannot open %s\n", argv[1]);
      status = 1;
    } else {
      const bool ok = parser.Open(&flow);
      std::string text;
      mkp::rnmk_tokens_to_text(parser.FirstToken(), text);
      std::fwrite(text.data(), 1, text.size(), stdout);
      if (!ok) {
        const pmk::rExceptionLog* record =
            parser.ExceptionLog() != nullptr ? parser.ExceptionLog()->LastRecord() : nullptr;
        std::fprintf(stderr, "rnmk_tokens: parse failed after %d characters: %d %s\n", parser.ErrorPosition(),
                     record != nullptr ? record->code : 0,
                     record != nullptr && record->message != nullptr ? record->message : "");
        status = 1;
      }
    }
  }
  pmk::framework_shutdown();
  return status;
}
