// A render at an anti-aliasing setting other than off (core/alias/AliasProcessor.h), with its latency
// taken out: the first Latency() frames that come back are dropped, and at the end as many
// frames of silence go through to bring out the tail, so that OUT lines up with IN and is as
// long. Off is not this: the core's own StreamSession runs then.
#pragma once

#include <cstdint>
#include <functional>

#include "AliasProcessor.h"
#include "StreamFormat.h"

namespace vemra::render {

class AliasedRender {
public:
    using Writer = std::function<void(const float* samples, std::int64_t frames)>;

    // [main thread] For the whole stream of this format, at this setting, with these parameters.
    AliasedRender(alias::AliasSetting setting, const EffectState& params,
                  const StreamFormat& format);

    // [main thread] One buffer in place, what is due of it passed to `write`.
    void Buffer(float* samples, std::int32_t frames, const Writer& write);
    // [main thread] The tail, after the last buffer.
    void Finish(const Writer& write);

private:
    alias::AliasProcessor processor_;
    EffectState params_;
    float f_;
    bool stereo_;
    FilterState filter_{};
    std::int64_t toDrop_;
};

}  // namespace vemra::render
