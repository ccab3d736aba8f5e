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
UniqueGpImage PrepareBackground(HMODULE module, int32_t id, double scale) {
  if (UniqueGpImage scaled = DecodeScaledBackground(module, id, scale)) return scaled;
  const UniqueGpImage decoded = LoadImageResource(module, id);
  return decoded ? PrescaleBackground(decoded, scale) : UniqueGpImage();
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
  const UniqueComSession com = StartCom(COINIT_MULTITHREADED);
  while (!plan->cancelled.load()) {
    const size_t i = plan->next.fetch_add(1);
    if (i >= plan->count) break;
    PreparePicture(*plan, plan->pictures[i]);
  }
  return 0;
}

void SetPlan(InstallerApp& app, const std::vector<PlannedPicture>& pictures) {
  app.preparation.reset();
  if (pictures.empty()) return;
  auto plan = std::make_unique<PicturePreparation>();
  plan->module = app.instance;
  plan->window = app.mainWindow;
  plan->scale = app.scale;
  plan->count = pictures.size();
  plan->pictures = std::make_unique<PreparedPicture[]>(plan->count);
  for (size_t i = 0; i < plan->count; ++i) {
    plan->pictures[i].resourceId = pictures[i].resourceId;
    plan->pictures[i].slot = pictures[i].slot;
  }
  app.preparation = std::move(plan);
}

// Picture 0 of the list: the first background that decodes, else the built-in one.
void LoadFirstPicture(InstallerApp& app) {
  app.backgrounds.clear();
  app.backgroundIds.clear();
  app.backgroundImage = nullptr;
  app.laterPictureIds.clear();
  const std::vector<int32_t>& ids = app.config->backgroundResourceIds;
  for (size_t i = 0; i < ids.size(); ++i) {
    UniqueGpImage image = PrepareBackground(app.instance, ids[i], app.scale);
    if (!image) continue;
    app.backgrounds.push_back(std::move(image));
    app.backgroundIds.push_back(ids[i]);
    app.laterPictureIds.assign(ids.begin() + static_cast<std::ptrdiff_t>(i) + 1, ids.end());
    break;
  }
  if (app.backgrounds.empty()) {
    UniqueGpImage builtIn = PrepareBackground(app.instance, kBuiltInBackgroundId, app.scale);
    if (builtIn) {
      app.backgrounds.push_back(std::move(builtIn));
      app.backgroundIds.push_back(kBuiltInBackgroundId);
    }
  }
  app.currentBackground = app.nextBackground = 0;
  app.backgroundImage = app.backgrounds.empty() ? nullptr : &app.backgrounds.front();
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
  app.logoIcon.reset(static_cast<HICON>(LoadImageW(app.instance, MAKEINTRESOURCEW(kLogoIconGroupId), IMAGE_ICON,
                                                   kLogoIconSize, kLogoIconSize, LR_DEFAULTCOLOR)));
  // The icon is drawn when there is one; the picture, several times its cost to decode,
  // only stands in for a missing icon.
  app.logoImage = app.logoIcon ? UniqueGpImage() : LoadImageResource(app.instance, kLogoResourceId);
}

void LoadFirstFrameAssets(InstallerApp& app) {
  app.preparation.reset();
  DecodeLogo(app);
  DecodeFirstPicture(app);
  PlanPicturePreparation(app);
}

void PlanPicturePreparation(InstallerApp& app) {
  app.preparation.reset();
  if (app.backgrounds.size() > 1) {
    app.backgrounds.erase(app.backgrounds.begin() + 1, app.backgrounds.end());
    app.backgroundIds.resize(std::min<size_t>(app.backgroundIds.size(), 1));
    app.currentBackground = app.nextBackground = 0;
    app.backgroundImage = &app.backgrounds.front();
  }
  std::vector<PlannedPicture> pictures;
  for (int32_t id : app.laterPictureIds) pictures.push_back({id, PreparedPicture::kAppend});
  SetPlan(app, pictures);
}

bool PrepareNextPicture(InstallerApp& app) {
  PicturePreparation* plan = app.preparation.get();
  if (!plan) return false;
  const size_t i = plan->next.fetch_add(1);
  if (i >= plan->count) return false;
  PreparePicture(*plan, plan->pictures[i]);
  return true;
}

void StartPicturePreparation(InstallerApp& app) {
  PicturePreparation* plan = app.preparation.get();
  if (!plan || plan->worker) return;
  plan->window = app.mainWindow;
  plan->worker.reset(CreateThread(nullptr, 0, PrepareInBackground, plan, 0, nullptr));
  // Without a thread the pictures are made here and now: late, but never missing.
  if (!plan->worker) FinishPicturePreparation(app);
}

size_t AdoptPreparedPictures(InstallerApp& app) {
  PicturePreparation* plan = app.preparation.get();
  if (!plan) return 0;
  const bool showingOne = app.backgroundImage != nullptr;
  const size_t shown = showingOne ? static_cast<size_t>(app.backgroundImage - app.backgrounds.data()) : 0;
  size_t adopted = 0;
  while (plan->adopted < plan->count) {
    PreparedPicture& picture = plan->pictures[plan->adopted];
    const int state = picture.state.load(std::memory_order_acquire);
    if (state == PreparedPicture::Pending) break;
    if (state == PreparedPicture::Ready) {
      if (picture.slot < app.backgrounds.size()) {
        app.backgrounds[picture.slot] = std::move(picture.image);  // in place: pointers to it stay good
      } else {
        app.backgrounds.push_back(std::move(picture.image));
        app.backgroundIds.push_back(picture.resourceId);
      }
      ++adopted;
    }
    ++plan->adopted;
  }
  if (showingOne) app.backgroundImage = &app.backgrounds[shown];
  return adopted;
}

size_t ExpectedPictureCount(const InstallerApp& app) {
  size_t count = app.backgrounds.size();
  if (const PicturePreparation* plan = app.preparation.get()) {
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
  PicturePreparation* plan = app.preparation.get();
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
  if (app.backgrounds.empty() || app.backgroundIds.size() != app.backgrounds.size()) return;
  std::vector<PlannedPicture> pictures;
  // The picture on show first, then the others, then slides not handed over yet.
  const size_t shown = app.backgroundImage ? static_cast<size_t>(app.backgroundImage - app.backgrounds.data())
                                           : app.currentBackground;
  if (shown < app.backgrounds.size()) pictures.push_back({app.backgroundIds[shown], shown});
  for (size_t i = 0; i < app.backgrounds.size(); ++i) {
    if (i != shown) pictures.push_back({app.backgroundIds[i], i});
  }
  if (const PicturePreparation* plan = app.preparation.get()) {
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
  if (app.mainWindow) StartPicturePreparation(app);
}

}  // namespace tarvendo
