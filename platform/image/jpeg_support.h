// What the JPEG reader, writer and block copier share: libjpeg's errors turned
// into a jump back, and the colour profile's APP2 chunks. Private to this library.
#pragma once

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <utility>

#include <jpeglib.h>

namespace zumbel::platform::image::jpeg {

inline const QByteArray kExifHeader = QByteArrayLiteral("Exif\0\0");
inline const QByteArray kIccHeader = QByteArrayLiteral("ICC_PROFILE\0");

// libjpeg reports fatal errors through error_exit; jump back instead of exiting.
struct ErrorJump {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

[[noreturn]] inline void jumpOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorJump *>(info->err)->jump, 1);
}

inline void silent(j_common_ptr) { }

inline void installErrors(ErrorJump &errors)
{
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpOnError;
    errors.manager.output_message = silent;
}

inline bool isJpeg(const QByteArray &bytes)
{
    return bytes.size() > 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 && uchar(bytes[2]) == 0xFF;
}

// The ICC profile is stored in numbered APP2 chunks; any order in the file.
inline QByteArray joinIccChunks(QList<std::pair<int, QByteArray>> chunks)
{
    std::sort(chunks.begin(), chunks.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QByteArray profile;
    for (const auto &chunk : chunks)
        profile += chunk.second;
    return profile;
}

// The ICC profile in APP2 chunks of at most 65519 bytes each.
inline QList<QByteArray> iccSegments(const QByteArray &profile)
{
    QList<QByteArray> out;
    constexpr qsizetype chunk = 65519 - 14;
    const qsizetype count = (profile.size() + chunk - 1) / chunk;
    if (profile.isEmpty() || count > 255)
        return out;
    for (qsizetype i = 0; i < count; ++i) {
        QByteArray data = kIccHeader;
        data.append(char(i + 1)).append(char(count)).append(profile.mid(i * chunk, chunk));
        out.append(data);
    }
    return out;
}

// The EXIF orientation and the ICC chunks of a header read with APP1 and APP2 saved.
struct SavedMarkers {
    int orientation = 1;
    QList<std::pair<int, QByteArray>> iccChunks; // sequence number, data
};

SavedMarkers readSavedMarkers(const jpeg_decompress_struct &info);

} // namespace zumbel::platform::image::jpeg
