/*
 * Rewrites an executable with its RCDATA resources edited: it reads the image, drops and replaces
 * ids in a copy of its resource list, then plans and writes the output.
 */
#include "resource_copy.h"

#include "pe_image.h"
#include "resources.h"

namespace tarvendo::pack {

bool CopyWithRcData(const std::filesystem::path& from, const std::filesystem::path& to,
                    const std::vector<uint32_t>& dropIds, const std::vector<std::pair<uint32_t, Bytes>>& add,
                    std::string& error) {
  PeImage image;
  if (!ReadPeImage(from, image, error)) return false;
  ResourceList resources = image.resources;
  for (uint32_t id : dropIds) RemoveResource(resources, kRtRcData, id);
  for (const auto& [id, bytes] : add) {
    // A replaced resource keeps the language of the first copy removed; a new id gets 0.
    const uint16_t language = RemoveResource(resources, kRtRcData, id);
    resources.push_back({IdName(kRtRcData), IdName(id), language, 0, FromBytes(bytes)});
  }
  OutputPlan plan;
  // resources stays alive until WriteOutput returns, as PlanOutput requires.
  return PlanOutput(image, resources, plan, error) && WriteOutput(plan, to, error);
}

}  // namespace tarvendo::pack
