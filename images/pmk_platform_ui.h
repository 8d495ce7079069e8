// The printer and the screen as the image layer's callers see them. cPrinterDC holds one printer device
// context with its print settings and runs documents and pages that print bitmaps of a working format
// (the calendar printing renders its view into one bitmap and prints it at the origin); the screen
// functions answer the screen's resolution and size (rich-text layout, controls, fonts). Both go
// through the platform's print and screen services.
//   cPrinterDC printer;                         // the default printer, state 1 when it opened
//   if (printer.BeginDoc("Calendar") && printer.BeginPage()) printer.DrawBitmap(page, 0, 0);
//   printer.EndDoc();
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "framework/pmk_object.h"
#include "framework/pmk_rect.h"
#include "images/pmk_bitmaps.h"
#include "platform/printing.h"
#include "platform/screen.h"

namespace img {

class cPrinterDC : public pmk::cBase {
 public:
  // Device states.
  enum : uint8_t { stNoDevice = 0, stReady = 1, stDocument = 2, stPage = 3 };

  // Opens the default printer; when that fails everything stays at its reset value in state 0.
  cPrinterDC();
  // Ends an open document and closes the device.
  ~cPrinterDC() override;
  bool Identify(int32_t id) const override;

  uint8_t State() const { return mState; }
  // The system print dialog (its setup form with the flag); on OK the chosen printer and settings are
  // adopted and the state is 1. Refused in states 2 and 3. Never raises.
  bool PrintDialog(bool setup, std::uintptr_t owner);
  int32_t PhysicalWidth() const { return mPhysicalWidth; }
  int32_t PhysicalHeight() const { return mPhysicalHeight; }
  int32_t DpiX() const { return mDpiX; }
  int32_t DpiY() const { return mDpiY; }
  const pmk::rRectI* PrintableRect() const { return &mPrintableRect; }
  void PrinterName(std::string& name) const { name = mDevice; }

  // State 1 -> 2; false in any other state, and false in state 1 when the device refuses the document.
  bool BeginDoc(std::string_view title);
  // State 3: ends the page first; states 2 and 3: ends the document -> 1. False on a device failure.
  bool EndDoc();
  bool BeginPage();  // 2 -> 3
  bool EndPage();    // 3 -> 2
  // Prints the whole bitmap (px24RGB, px24BGR or a 32-bit working format) with its top-left corner at
  // (x, y) of the printable area, cut to the area; nothing outside state 3 or for other bitmaps.
  void DrawBitmap(cBitmap* bitmap, int32_t x, int32_t y);

  // Print settings (the defaults after a reset in brackets).
  const std::string& DriverName() const { return mDriver; }
  const std::string& PortName() const { return mPort; }
  const std::string& FormName() const { return mFormName; }
  bool Colour() const { return mColour != 0; }          // [true]
  int32_t PaperSize() const { return mPaperSize; }      // [9, A4]
  int32_t PaperWidth() const { return mPaperWidth; }    // tenths of a millimetre [2100]
  int32_t PaperLength() const { return mPaperLength; }  // [2970]
  int32_t PrintableWidth() const { return mHorzRes; }
  int32_t PrintableHeight() const { return mVertRes; }
  int32_t Copies() const { return mCopies; }            // [1]
  bool Landscape() const { return mLandscape != 0; }    // [false]
  bool Collate() const { return mCollate != 0; }        // [true]

 private:
  void Reset();
  void ReadDefaultPrinter();
  void OpenDefault();
  void CloseDevice();
  void ReadDeviceFigures(const platform::print_context& context);
  void AdoptSettings(const platform::print_settings& settings);

  std::unique_ptr<platform::print_context> mContext;
  uint8_t mState = stNoDevice;
  std::string mDriver, mDevice, mPort, mFormName;
  uint8_t mColour = 1;
  int32_t mPaperSize = 9;
  int32_t mPaperWidth = 2100;
  int32_t mPaperLength = 2970;
  int32_t mHorzRes = 0, mVertRes = 0, mDpiX = 0, mDpiY = 0, mPhysicalWidth = 0, mPhysicalHeight = 0;
  int32_t mCopies = 1;
  uint8_t mLandscape = 0;
  uint8_t mCollate = 1;
  pmk::rRectI mPrintableRect;
};

// The screen: its vertical resolution (96 without a display), width and height (0 without one).
int32_t screen_dpi();
int32_t screen_width();
int32_t screen_height();
// A screen context for the caller to keep and give back; 0 without a display. (The screen's pixel
// format is screen_pixel_format() of pmk_bitmaps_format.h.)
platform::screen_handle screen_dc_get();
void screen_dc_release(platform::screen_handle context);

extern int32_t id_cPrinterDC;

// Start-up of the module: the class identifier of cPrinterDC. Runs once.
void pmk_platform_ui_startup();

}  // namespace img
