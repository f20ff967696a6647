/*
 * Keeps the latest failure's text, detail and cause in one process-wide record behind a mutex.
 * Fail overwrites that record, and CauseOf gives the cause back only while the caller still
 * carries the identical text. SourceCause and OutputCause sort negative error codes into causes.
 */
#include "Failure.h"

#include <cerrno>
#include <mutex>

namespace venc {

namespace {

// The error exits run on the main thread; the lock only keeps a stray thread honest.
std::mutex g_mutex;
std::string g_text;
std::string g_detail;
ToolCause g_cause = ToolCause::None;

}  // namespace

bool Fail(std::string* error, ToolCause cause, const std::string& text, const std::string& detail) {
    if (error)
        *error = text;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_text = text;
    g_detail = detail;
    g_cause = cause;
    return false;
}

ToolCause CauseOf(const std::string& error, std::string* detail) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The None test covers the time before the first Fail, when an empty error would equal the
    // empty g_text.
    if (g_cause == ToolCause::None || error != g_text)
        return ToolCause::None;
    if (detail)
        *detail = g_detail;
    return g_cause;
}

ToolCause SourceCause(int averror) {
    // Negating restores the errno value; FFmpeg's own codes, such as end of file, match no case
    // and reach the default.
    switch (-averror) {
        case ENOENT:
        case ENOTDIR:
            return ToolCause::MissingSource;
        case EACCES:
        case EPERM:
            return ToolCause::SourceNotAllowed;
        default:
            return ToolCause::UnreadableSource;
    }
}

ToolCause OutputCause(int averror, ToolCause otherwise) {
    switch (-averror) {
        case ENOSPC:
        case EFBIG:
        case EDQUOT:
            return ToolCause::DiskFull;
        case EROFS:
        case EACCES:
        case EPERM:
            return ToolCause::FolderNotWritable;
        default:
            return otherwise;
    }
}

}  // namespace venc
