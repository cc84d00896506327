// The face boxes drawn on a photo: child id → rectangle in fractions of the
// upright picture, in the order first drawn. A redrawn box keeps its place; a
// removed and redrawn one goes to the end.
#pragma once

#include "platform/image/exif_orientation.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>
#include <utility>

namespace zumbel {

using FaceBox = platform::image::NormalisedRect;

class FaceBoxes {
public:
    using Entry = std::pair<QString, FaceBox>;

    void set(const QString &childId, const FaceBox &box)
    {
        for (Entry &entry : entries_)
            if (entry.first == childId) {
                entry.second = box;
                return;
            }
        entries_.append({childId, box});
    }
    void remove(const QString &childId)
    {
        entries_.removeIf([&](const Entry &entry) { return entry.first == childId; });
    }
    bool contains(const QString &childId) const { return value(childId).has_value(); }
    std::optional<FaceBox> value(const QString &childId) const
    {
        for (const Entry &entry : entries_)
            if (entry.first == childId)
                return entry.second;
        return std::nullopt;
    }
    qsizetype size() const { return entries_.size(); }
    bool isEmpty() const { return entries_.isEmpty(); }
    const QList<Entry> &entries() const { return entries_; }
    bool operator==(const FaceBoxes &) const = default;

private:
    QList<Entry> entries_;
};

} // namespace zumbel

Q_DECLARE_METATYPE(zumbel::FaceBoxes)
