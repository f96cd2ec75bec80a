/*
 * Two plain names go to SameFile; a pair with a stream in it is compared through stat and fstat.
 */
#include "FileIdentity.h"

#include <sys/stat.h>
#include <unistd.h>

#include "OutputTarget.h"

namespace vemra::render {

namespace {

// What the file reaches, if anything.
bool Identify(const RenderFile& file, struct stat& st) {
    if (!file.IsStream()) return ::stat(file.name.c_str(), &st) == 0;
    return ::fstat(file.read ? STDIN_FILENO : STDOUT_FILENO, &st) == 0;
}

}  // namespace

bool SameRenderFile(const RenderFile& a, const RenderFile& b) {
    if (!a.IsStream() && !b.IsStream()) return SameFile(a.name, b.name);
    // Decided before the character-device test below, so two outputs to one terminal still count
    // as the same.
    if (a.IsStream() && b.IsStream() && a.read == b.read) return true;
    struct stat sa, sb;
    // A failed lookup gives false before sa or sb is read unfilled.
    return Identify(a, sa) && Identify(b, sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino &&
           !S_ISCHR(sa.st_mode);
}

}  // namespace vemra::render
