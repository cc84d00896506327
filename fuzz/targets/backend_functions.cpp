// The functions' request bodies: JSON, the Base64 file, ids, tags and the
// invite fields, as the photos and staff-invite functions check them before
// touching anything. The first byte picks the reader.
#include "backend/server/function_requests.h"
#include "backend/server/object_store.h"
#include "fuzz/targets/fuzz_input.h"

using namespace zumbel::backend;
using zumbel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The selector byte must exist: with size 0, size - 1 below would wrap around.
    if (size < 1)
        return 0;
    HttpRequest request;
    request.method = "POST";
    request.body = QByteArray(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    try {
        // Runs ahead of the switch, so each reader starts from a parsed object and a body that is
        // refused here ends in the same catch.
        const QJsonObject body = functionBody(request);
        // The remainder spreads all byte values over the four readers: 'b' is 98, and 98 % 4 = 2
        // picks the invite.
        switch (data[0] % 4) {
        case 0: {
            const PhotoUpload upload = readPhotoUpload(body);
            require(!upload.bytes.isEmpty() && sniffImage(upload.bytes).has_value(), "an upload is an image");
            // The school id also fills the file name's place, since only the shape of the key is
            // checked.
            require(ObjectStore::isPhotoKey(
                        QStringLiteral("photos/%1/%2.%3").arg(upload.schoolId, upload.schoolId, upload.type.extension)),
                    "an upload's key is a photo key");
            break;
        }
        case 1: {
            const AvatarUpload upload = readAvatarUpload(body);
            require(ObjectStore::isAvatarKey(QStringLiteral("avatars/%1/%2.jpg").arg(upload.type, upload.targetId)),
                    "an avatar's key is an avatar key");
            break;
        }
        case 2: {
            const StaffInvite invite = readStaffInvite(body);
            require(!invite.email.isEmpty() && !invite.code.isEmpty(), "an invite names a mailbox and a code");
            break;
        }
        default: {
            const QString action = photosAction(body);
            const QString key = body.value(QStringLiteral("key")).toString();
            // The third part of "avatars/<type>/<target>.jpg" ends in the four characters ".jpg",
            // so more than 4 means the target is not empty. For other keys isPhotoKey() only has
            // to return; its answer is not used.
            if (action.startsWith(QLatin1String("avatar")) && ObjectStore::isAvatarKey(key))
                require(key.section(u'/', 2, 2).size() > 4, "an avatar key names a target");
            else
                ObjectStore::isPhotoKey(key);
            break;
        }
        }
    } catch (const FunctionError &e) {
        require(e.status == 400, "a refused body is a 400");
    }
    return 0;
}
