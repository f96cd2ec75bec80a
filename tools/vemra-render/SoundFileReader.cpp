#include "SoundFileReader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ToolError.h"

namespace vemra::render {

SoundFileReader::SoundFileReader(std::string path) : path_(std::move(path)) {
    // libsndfile's own words for a missing file are clumsy; say it as the system does.
    struct stat st;
    if (::stat(path_.c_str(), &st) != 0) throw ToolError(path_ + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw ToolError(path_ + ": " + std::strerror(EISDIR));

    file_ = sf_open(path_.c_str(), SFM_READ, &info_);
    if (!file_)
        throw ToolError(path_ + ": not a sound file that can be read (" + sf_strerror(nullptr) +
                        ")");
    if (info_.channels < 1 || info_.samplerate < 1 || info_.frames < 0) {
        sf_close(file_);
        throw ToolError(path_ + ": the file's header is malformed");
    }
    WarnIfLengthRepaired();

    // Integer samples become floats in [-1, 1), as a host converts them. For a float file
    // libsndfile copies the samples: the scaling applies only to integer data, and clipping
    // only to float-to-integer conversion, which is off anyway; say both so that nobody has
    // to look it up.
    sf_command(file_, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_FALSE);
}

void SoundFileReader::WarnIfLengthRepaired() const {
    // A file cut short (an interrupted copy or recording) still opens: libsndfile trusts the
    // file's length over the header's sizes, and its log says what the header should have
    // said. The samples present are all rendered; the user should know that that is all.
    char log[4096] = "";
    sf_command(file_, SFC_GET_LOG_INFO, log, sizeof log);
    if (std::strstr(log, "(should be "))
        std::fprintf(stderr,
                     "vemra-render: warning: %s: its header does not match its length; "
                     "taking the %lld frames it holds\n",
                     path_.c_str(), static_cast<long long>(info_.frames));
}

SoundFileReader::~SoundFileReader() { sf_close(file_); }

std::int64_t SoundFileReader::Read(float* dest, std::int64_t count) {
    std::int64_t got = 0;
    while (got < count) {
        const sf_count_t n = sf_readf_float(file_, dest + got * info_.channels, count - got);
        if (n <= 0) break;
        got += n;
    }
    position_ += got;
    if (got < count) {
        if (sf_error(file_) != SF_ERR_NO_ERROR)
            throw ToolError(path_ + ": read failed: " + sf_strerror(file_));
        if (position_ < info_.frames)
            throw ToolError(path_ + ": the file ends after " + std::to_string(position_) +
                            " of its " + std::to_string(info_.frames) + " frames");
    }
    return got;
}

}  // namespace vemra::render
