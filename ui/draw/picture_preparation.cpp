// The slides are decoded and pre-scaled after the window is up: a person sees the window
// while they are prepared, and they are ready long before the progress page needs them.
#include "ui/draw/picture_preparation.h"

#include <objbase.h>

#include <algorithm>
#include <vector>

#include "app/config.h"
#include "ui/draw/assets.h"
#include "ui/window/installer_app.h"
#include "ui/draw/scaled_decode.h"

namespace tarvendo {
namespace {

constexpr int kBuiltInBackgroundId = kFirstBackgroundId;
constexpr int kLogoIconSize = 128;

// A background ready for the band at `scale`: decoded at a reduced size where the decoder
// can, else decoded whole and shrunk. Empty when it is not a picture.
OwnedImage PrepareBackground(HMODULE module, int32_t id, double scale) {
  if (OwnedImage scaled = DecodeScaledBackground(module, id, scale)) return scaled;
  const OwnedImage decoded = LoadImageResource(module, id);
  return decoded ? PrescaleBackground(decoded, scale) : OwnedImage();
}

struct PlannedPicture {
  int32_t resourceId;
  size_t slot;
};

void PreparePicture(PicturePreparation& plan, PreparedPicture& picture) {
  picture.image = PrepareBackground(plan.module, picture.resourceId, plan.scale);
  picture.state.store(picture.image ? PreparedPicture::Ready : PreparedPicture::Failed, std::memory_order_release);
  if (plan.window) PostMessageW(plan.window, WM_PICTURES_READY, 0, 0);
}

DWORD WINAPI PrepareInBackground(void* parameter) {
  auto* plan = static_cast<PicturePreparation*>(parameter);
  // Decoders may go through COM; this thread's apartment is its own.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  while (!plan->cancelled.load()) {
    const size_t i = plan->next.fetch_add(1);
    if (i >= plan->count) break;
    PreparePicture(*plan, plan->pictures[i]);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}

void SetPlan(InstallerApp& app, const std::vector<PlannedPicture>& pictures) {
  app.pictures.preparation.reset();
  if (pictures.empty()) return;
  auto plan = std::make_unique<PicturePreparation>();
  plan->module = app.instance;
  plan->window = app.window.handle;
  plan->scale = app.window.scale;
  plan->count = pictures.size();
  plan->pictures = std::make_unique<PreparedPicture[]>(plan->count);
  for (size_t i = 0; i < plan->count; ++i) {
    plan->pictures[i].resourceId = pictures[i].resourceId;
    plan->pictures[i].slot = pictures[i].slot;
  }
  app.pictures.preparation = std::move(plan);
}

// Picture 0 of the list: the first background that decodes, else the built-in one.
void LoadFirstPicture(InstallerApp& app) {
  app.pictures.backgrounds.clear();
  app.pictures.backgroundIds.clear();
  app.pictures.backgroundImage = nullptr;
  app.pictures.laterPictureIds.clear();
  const std::vector<int32_t>& ids = app.config->backgroundResourceIds;
  for (size_t i = 0; i < ids.size(); ++i) {
    OwnedImage image = PrepareBackground(app.instance, ids[i], app.window.scale);
    if (!image) continue;
    app.pictures.backgrounds.push_back(std::move(image));
    app.pictures.backgroundIds.push_back(ids[i]);
    app.pictures.laterPictureIds.assign(ids.begin() + static_cast<std::ptrdiff_t>(i) + 1, ids.end());
    break;
  }
  if (app.pictures.backgrounds.empty()) {
    OwnedImage builtIn = PrepareBackground(app.instance, kBuiltInBackgroundId, app.window.scale);
    if (builtIn) {
      app.pictures.backgrounds.push_back(std::move(builtIn));
      app.pictures.backgroundIds.push_back(kBuiltInBackgroundId);
    }
  }
  app.pictures.currentBackground = app.pictures.nextBackground = 0;
  app.pictures.backgroundImage = app.pictures.backgrounds.empty() ? nullptr : &app.pictures.backgrounds.front();
}

}  // namespace

PicturePreparation::~PicturePreparation() {
  cancelled.store(true);
  worker.reset();
}

void DecodeFirstPicture(InstallerApp& app) {
  LoadFirstPicture(app);
  SetPalette(app);
}

void DecodeLogo(InstallerApp& app) {
  app.pictures.logoIcon.reset(static_cast<HICON>(LoadImageW(
      app.instance, MAKEINTRESOURCEW(kLogoIconGroupId), IMAGE_ICON, kLogoIconSize, kLogoIconSize, LR_DEFAULTCOLOR)));
  // The icon is drawn when there is one; the picture, several times its cost to decode,
  // only stands in for a missing icon.
  app.pictures.logoImage = app.pictures.logoIcon ? OwnedImage() : LoadImageResource(app.instance, kLogoResourceId);
}

void LoadFirstFrameAssets(InstallerApp& app) {
  app.pictures.preparation.reset();
  DecodeLogo(app);
  DecodeFirstPicture(app);
  PlanPicturePreparation(app);
}

void PlanPicturePreparation(InstallerApp& app) {
  app.pictures.preparation.reset();
  if (app.pictures.backgrounds.size() > 1) {
    app.pictures.backgrounds.erase(app.pictures.backgrounds.begin() + 1, app.pictures.backgrounds.end());
    app.pictures.backgroundIds.resize(std::min<size_t>(app.pictures.backgroundIds.size(), 1));
    app.pictures.currentBackground = app.pictures.nextBackground = 0;
    app.pictures.backgroundImage = &app.pictures.backgrounds.front();
  }
  std::vector<PlannedPicture> pictures;
  for (int32_t id : app.pictures.laterPictureIds) pictures.push_back({id, PreparedPicture::kAppend});
  SetPlan(app, pictures);
}

bool PrepareNextPicture(InstallerApp& app) {
  PicturePreparation* plan = app.pictures.preparation.get();
  if (!plan) return false;
  const size_t i = plan->next.fetch_add(1);
  if (i >= plan->count) return false;
  PreparePicture(*plan, plan->pictures[i]);
  return true;
}

void StartPicturePreparation(InstallerApp& app) {
  PicturePreparation* plan = app.pictures.preparation.get();
  if (!plan || plan->worker) return;
  plan->window = app.window.handle;
  plan->worker.reset(CreateThread(nullptr, 0, PrepareInBackground, plan, 0, nullptr));
  // Without a thread the pictures are made here and now: late, but never missing.
  if (!plan->worker) FinishPicturePreparation(app);
}

size_t AdoptPreparedPictures(InstallerApp& app) {
  PicturePreparation* plan = app.pictures.preparation.get();
  if (!plan) return 0;
  const bool showingOne = app.pictures.backgroundImage != nullptr;
  const size_t shown =
      showingOne ? static_cast<size_t>(app.pictures.backgroundImage - app.pictures.backgrounds.data()) : 0;
  size_t adopted = 0;
  while (plan->adopted < plan->count) {
    PreparedPicture& picture = plan->pictures[plan->adopted];
    const int state = picture.state.load(std::memory_order_acquire);
    if (state == PreparedPicture::Pending) break;
    if (state == PreparedPicture::Ready) {
      if (picture.slot < app.pictures.backgrounds.size()) {
        app.pictures.backgrounds[picture.slot] = std::move(picture.image);  // in place: pointers to it stay good
      } else {
        app.pictures.backgrounds.push_back(std::move(picture.image));
        app.pictures.backgroundIds.push_back(picture.resourceId);
      }
      ++adopted;
    }
    ++plan->adopted;
  }
  if (showingOne) app.pictures.backgroundImage = &app.pictures.backgrounds[shown];
  return adopted;
}

size_t ExpectedPictureCount(const InstallerApp& app) {
  size_t count = app.pictures.backgrounds.size();
  if (const PicturePreparation* plan = app.pictures.preparation.get()) {
    for (size_t i = plan->adopted; i < plan->count; ++i) {
      const PreparedPicture& picture = plan->pictures[i];
      if (picture.slot == PreparedPicture::kAppend &&
          picture.state.load(std::memory_order_acquire) != PreparedPicture::Failed) {
        ++count;
      }
    }
  }
  return count;
}

void FinishPicturePreparation(InstallerApp& app) {
  PicturePreparation* plan = app.pictures.preparation.get();
  if (!plan) return;
  if (plan->worker) {
    plan->worker.reset();  // waits for the thread to finish the plan
  } else {
    while (PrepareNextPicture(app)) {
    }
  }
  AdoptPreparedPictures(app);
}

void RescalePictures(InstallerApp& app) {
  // Pictures that did not come from the resources (none to prepare again) stay as they are.
  if (app.pictures.backgrounds.empty() || app.pictures.backgroundIds.size() != app.pictures.backgrounds.size()) return;
  std::vector<PlannedPicture> pictures;
  // The picture on show first, then the others, then slides not handed over yet.
  const size_t shown = app.pictures.backgroundImage
                           ? static_cast<size_t>(app.pictures.backgroundImage - app.pictures.backgrounds.data())
                           : app.pictures.currentBackground;
  if (shown < app.pictures.backgrounds.size()) pictures.push_back({app.pictures.backgroundIds[shown], shown});
  for (size_t i = 0; i < app.pictures.backgrounds.size(); ++i) {
    if (i != shown) pictures.push_back({app.pictures.backgroundIds[i], i});
  }
  if (const PicturePreparation* plan = app.pictures.preparation.get()) {
    for (size_t i = plan->adopted; i < plan->count; ++i) {
      const PreparedPicture& picture = plan->pictures[i];
      if (picture.slot == PreparedPicture::kAppend &&
          picture.state.load(std::memory_order_acquire) != PreparedPicture::Failed) {
        pictures.push_back({picture.resourceId, PreparedPicture::kAppend});
      }
    }
  }
  // Whatever the old plan still makes is for the old scale: it stops here.
  SetPlan(app, pictures);
  if (app.window.handle) StartPicturePreparation(app);
}

}  // namespace tarvendo
