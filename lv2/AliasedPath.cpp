/*
 * Keeps the oversampled path and the dry delay in step: a changed setting clears both, because the
 * ring's length is the setting's latency.
 */
#include "AliasedPath.h"

namespace vemra::lv2 {

void AliasedPath::Choose(float portValue) {
    const alias::AliasSetting setting = alias::SettingOfIndex(portValue);
    if (setting == Setting()) return;
    processor_.ChangeSetting(setting);
    Reset();
}

void AliasedPath::Reset() {
    processor_.Reset();
    for (float& x : dry_) x = 0;
    at_ = 0;
}

void AliasedPath::DelayDry(float* samples, std::uint32_t frames, std::uint32_t channels) {
    const std::uint32_t latency = Latency();
    if (latency == 0) return;
    for (std::uint32_t i = 0; i < frames; ++i) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            // The slot is read before it is overwritten: with a latency of 3, at_ runs 0, 1, 2, 0,
            // and a frame comes out three frames later.
            float& slot = dry_[2 * at_ + c];
            const float late = slot;
            slot = samples[i * channels + c];
            samples[i * channels + c] = late;
        }
        at_ = at_ + 1 == latency ? 0 : at_ + 1;
    }
}

}  // namespace vemra::lv2
