#pragma once
// Pictures the first frame does not show (the slides), decoded and pre-scaled on a thread
// of their own after the window is up, and handed to the window in their order. After a
// change of scale every picture is prepared again the same way, replacing its old copy.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/handles.h"
#include "ui/draw/gdiplus_holders.h"

namespace tarvendo {

struct InstallerApp;

// One picture of the plan. `state` is written last by the preparing thread (release) and
// read by the window (acquire): the image is complete before anyone can see "ready".
struct PreparedPicture {
  enum State { Pending, Ready, Failed };
  static constexpr size_t kAppend = static_cast<size_t>(-1);
  int32_t resourceId = 0;
  size_t slot = kAppend;  // index in app.pictures.backgrounds it replaces, or kAppend for a new slide
  OwnedImage image;
  std::atomic<int> state{Pending};
};

struct PicturePreparation {
  HMODULE module = nullptr;
  HWND window = nullptr;
  double scale = 1.0;
  size_t count = 0;
  std::unique_ptr<PreparedPicture[]> pictures;
  std::atomic<size_t> next{0};  // next picture to prepare
  std::atomic<bool> cancelled{false};
  size_t adopted = 0;  // window thread only: pictures handed over so far
  Unique<HANDLE, ThreadJoiner> worker;

  PicturePreparation() = default;
  PicturePreparation(const PicturePreparation&) = delete;
  PicturePreparation& operator=(const PicturePreparation&) = delete;
  ~PicturePreparation();  // stops the thread after its current picture and waits for it
};

// Posted to the main window each time a picture is ready (or failed); no payload.
constexpr UINT WM_PICTURES_READY = WM_USER + 3;

// Decodes only what the first frame shows: the logo's icon (its picture only without an
// icon), the first background that decodes
// (pre-scaled at app.window.scale) and the palette derived from it. The other backgrounds are
// planned for StartPicturePreparation.
void LoadFirstFrameAssets(InstallerApp& app);
// The decoding part of it in two halves that touch nothing else of the application object
// and no window: picture 0 and the palette, then the logo and its icon, on a thread of
// their own while the window is being built (no preparation may be running).
void DecodeFirstPicture(InstallerApp& app);
void DecodeLogo(InstallerApp& app);

// Back to the state right after the first frame: picture 0 alone, the others planned and
// not started, so that a caller can prepare them step by step (PrepareNextPicture).
void PlanPicturePreparation(InstallerApp& app);
// Prepares the next picture of the plan on the calling thread and posts WM_PICTURES_READY
// to the main window; false when nothing was left.
bool PrepareNextPicture(InstallerApp& app);
// Prepares what the plan still holds on a background thread.
void StartPicturePreparation(InstallerApp& app);

// UI thread: hands over the pictures that are ready, in order (a new slide is appended, a
// picture made again for a new scale replaces its old copy); returns how many.
size_t AdoptPreparedPictures(InstallerApp& app);
// Pictures ready plus slides still being prepared (failures drop out as they are found).
size_t ExpectedPictureCount(const InstallerApp& app);
// Waits for the preparation to end and adopts everything (tests, tools).
void FinishPicturePreparation(InstallerApp& app);

// After a change of scale: every picture is prepared again for app.window.scale in the
// background; the band goes on showing the old copies until their new ones are in.
void RescalePictures(InstallerApp& app);

}  // namespace tarvendo
