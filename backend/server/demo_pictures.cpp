/*
 * Draws placeholder pictures with QPainter and stores them under the keys that database rows name.
 * drawMissing() collects the keys, skips those the store already has, and passes the others to
 * draw(), which seeds a random generator from the key and encodes a face or a scene as JPEG. The
 * helpers paint from back to front, so the order of their calls decides what covers what. They set
 * pen and brush on the shared painter and do not restore them.
 */
#include "backend/server/demo_pictures.h"

#include "backend/server/object_store.h"
#include "backend/server/pg_connection.h"
#include "backend/server/server_context.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QtMath>

namespace zumbel::backend {

namespace {

constexpr auto kDemoSchool = "d1000000-0000-4000-8000-000000000001";

const QColor kPastels[] = {QColor("#F8BBD0"), QColor("#C5CAE9"), QColor("#B2DFDB"), QColor("#FFE0B2"),
                           QColor("#DCEDC8"), QColor("#D1C4E9"), QColor("#B3E5FC"), QColor("#FFF9C4")};
const QColor kBright[] = {QColor("#E57373"), QColor("#FFD54F"), QColor("#64B5F6"), QColor("#81C784"),
                          QColor("#BA68C8"), QColor("#FF8A65"), QColor("#4DD0E1"), QColor("#F06292")};

// Twelve rays 30 degrees apart start 10 pixels outside the disc. With r = 42 they run from 52 to
// 70 pixels from the centre.
void sun(QPainter &p, QPointF c, qreal r)
{
    p.setPen(QPen(QColor("#FFC107"), 6, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 12; ++i) {
        const qreal a = i * M_PI / 6;
        p.drawLine(c + QPointF(qCos(a), qSin(a)) * (r + 10), c + QPointF(qCos(a), qSin(a)) * (r + 28));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#FFD54F"));
    p.drawEllipse(c, r, r);
}

void cloud(QPainter &p, QPointF at, qreal s)
{
    // Without an outline the three overlapping ellipses merge into one shape.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(at, 40 * s, 26 * s);
    p.drawEllipse(at + QPointF(-38 * s, 8 * s), 30 * s, 20 * s);
    p.drawEllipse(at + QPointF(38 * s, 8 * s), 32 * s, 20 * s);
}

void flower(QPainter &p, QPointF base, qreal h, const QColor &petals)
{
    p.setPen(QPen(QColor("#388E3C"), 5));
    p.drawLine(base, base - QPointF(0, h));
    p.setPen(Qt::NoPen);
    p.setBrush(petals);
    // y grows downwards, so subtracting h puts the head above the base.
    const QPointF head = base - QPointF(0, h);
    for (int i = 0; i < 6; ++i) {
        const qreal a = i * M_PI / 3;
        p.drawEllipse(head + QPointF(qCos(a), qSin(a)) * 16, 12, 12);
    }
    // The centre is painted after the petals: they reach in to 4 pixels from the middle, and this
    // disc of radius 11 hides their inner ends.
    p.setBrush(QColor("#6D4C41"));
    p.drawEllipse(head, 11, 11);
}

// The landscape is laid out for 640 by 480, the size draw() passes: several cases use fixed
// coordinates. At that height the ground begins at y = 360.
void scene(QPainter &p, QRandomGenerator &rng, int w, int h, int kind)
{
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor("#81D4FA"));
    sky.setColorAt(1, QColor("#E1F5FE"));
    p.fillRect(0, 0, w, h, sky);
    sun(p, QPointF(w - 90, 85), 42);
    cloud(p, QPointF(150 + rng.bounded(80), 90), 1.0);
    // The house below relies on this pen staying off; the cases that need lines set their own.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#66BB6A"));
    p.drawRect(0, h * 3 / 4, w, h / 4);
    switch (kind % 4) {
    case 0: // a flower bed
        for (int i = 0; i < 7; ++i)
            flower(p, QPointF(60 + i * 85, h * 3 / 4 + 40), 90 + rng.bounded(60), kBright[rng.bounded(8)]);
        break;
    case 1: // balloons
        for (int i = 0; i < 6; ++i) {
            const QPointF c(80 + i * 95, 150 + rng.bounded(120));
            p.setPen(QPen(QColor("#607D8B"), 2));
            // The strings start just below each balloon, whose half-height is 44, and meet in one
            // point on the grass, (320, 380).
            p.drawLine(c + QPointF(0, 45), QPointF(w / 2, h * 3 / 4 + 20));
            p.setPen(Qt::NoPen);
            p.setBrush(kBright[i % 8]);
            p.drawEllipse(c, 34, 44);
        }
        break;
    case 2: { // a house and a tree
        p.setBrush(QColor("#FFCC80"));
        p.drawRect(170, 220, 200, 150);
        QPainterPath roof;
        roof.moveTo(150, 225);
        roof.lineTo(270, 130);
        roof.lineTo(390, 225);
        roof.closeSubpath();
        p.setBrush(QColor("#D84315"));
        p.drawPath(roof);
        p.setBrush(QColor("#6D4C41"));
        p.drawRect(245, 290, 50, 80);
        p.setBrush(QColor("#B3E5FC"));
        p.drawRect(190, 250, 40, 40);
        p.drawRect(310, 250, 40, 40);
        p.setBrush(QColor("#795548"));
        p.drawRect(480, 250, 26, 120);
        // The crown comes after the trunk so that it covers the trunk's top.
        p.setBrush(QColor("#43A047"));
        p.drawEllipse(QPointF(493, 230), 60, 55);
        p.drawEllipse(QPointF(460, 260), 40, 35);
        p.drawEllipse(QPointF(530, 262), 40, 35);
        break;
    }
    default: { // a rainbow
        const QColor bands[] = {QColor("#E53935"), QColor("#FB8C00"), QColor("#FDD835"),
                                QColor("#43A047"), QColor("#1E88E5"), QColor("#8E24AA")};
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 6; ++i) {
            p.setPen(QPen(bands[i], 16, Qt::SolidLine, Qt::FlatCap));
            // The radius shrinks by the pen width, 16, so the bands touch without gaps: 260, 244
            // and so on down to 180.
            const qreal r = 260 - i * 16;
            // Arc angles are in sixteenths of a degree, counter-clockwise from three o'clock, so
            // this is the upper half circle.
            p.drawArc(QRectF(w / 2 - r, h * 3 / 4 - r + 20, 2 * r, 2 * r), 0, 180 * 16);
        }
        // Drawn last, so the clouds lie over the ends of the rainbow.
        cloud(p, QPointF(w / 2 - 250, h * 3 / 4 - 10), 1.1);
        cloud(p, QPointF(w / 2 + 250, h * 3 / 4 - 10), 1.1);
        break;
    }
    }
}

// All measures are fractions of the side s, so the face scales with the picture. The bounds given
// to the generator must match the lengths of the colour arrays.
void face(QPainter &p, QRandomGenerator &rng, int s)
{
    p.fillRect(0, 0, s, s, kPastels[rng.bounded(8)]);
    const QColor skins[] = {QColor("#8D5524"), QColor("#C68642"), QColor("#E0AC69"), QColor("#F1C27D"),
                            QColor("#FFDBAC")};
    const QColor hairs[] = {QColor("#2C1B10"), QColor("#6A4E42"), QColor("#B55239"), QColor("#E6CEA8"),
                            QColor("#1C1C1C")};
    const QColor skin = skins[rng.bounded(5)];
    p.setPen(Qt::NoPen);
    p.setBrush(kBright[rng.bounded(8)]);
    // The centre lies below the lower edge, so just the top of the ellipse shows, from 0.71 s,
    // right under the chin at 0.70 s.
    p.drawEllipse(QPointF(s / 2.0, s * 1.05), s * 0.42, s * 0.34); // shoulders
    p.setBrush(hairs[rng.bounded(5)]);
    p.drawEllipse(QPointF(s / 2.0, s * 0.40), s * 0.27, s * 0.27); // hair behind the head
    p.setBrush(skin);
    p.drawEllipse(QPointF(s / 2.0, s * 0.46), s * 0.22, s * 0.24);
    p.setBrush(QColor("#263238"));
    p.drawEllipse(QPointF(s * 0.42, s * 0.44), s * 0.022, s * 0.026);
    p.drawEllipse(QPointF(s * 0.58, s * 0.44), s * 0.022, s * 0.026);
    p.setPen(QPen(QColor("#5D4037"), s * 0.018, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // From 200 to 340 degrees the arc passes through 270, the lowest point, which makes a smile.
    p.drawArc(QRectF(s * 0.41, s * 0.46, s * 0.18, s * 0.12), 200 * 16, 140 * 16);
}

} // namespace

QByteArray DemoPictures::draw(const QString &key)
{
    QRandomGenerator rng(quint32(qHash(key)));
    // Other keys get a scene, picked by the last character before the first dot, read as a hex
    // digit: 1 gives (1 + 3) % 4 = 0, the flower bed, and a gives 13 % 4 = 1, the balloons. A
    // character that is not a hex digit counts as 0 and gives the rainbow.
    const bool avatar = key.startsWith(QLatin1String("avatars/"));
    // The pixels start uninitialised; face() and scene() both fill the whole area first.
    QImage image(avatar ? QSize(400, 400) : QSize(640, 480), QImage::Format_RGB32);
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        if (avatar)
            face(p, rng, 400);
        else
            // The last digit of the photo's id picks the scene, so the seeded captions fit.
            scene(p, rng, 640, 480, (key.section(u'.', 0, 0).right(1).toInt(nullptr, 16) + 3) % 4);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

void DemoPictures::drawMissing(PgConnection &admin, const QString &storageDir)
{
    // Each union drops duplicate keys, so a picture shared by several rows is drawn once. A null
    // can still come through and is skipped in the loop.
    const PgResult r = admin.exec(
        "select r2_key from public.photos where school_id = $1"
        " union select p.avatar_url from public.user_profiles p"
        "  where exists (select 1 from public.user_roles r where r.user_id = p.id and r.school_id = $1)"
        " union select photo_url from public.children where school_id = $1",
        {PgParam::text(QByteArray(kDemoSchool))});
    ServerContext context;
    context.storageDir = storageDir;
    const ObjectStore store(context);
    for (int i = 0; i < r.rows(); ++i) {
        const QString key = r.text(i, 0);
        if (r.isNull(i, 0) || !ObjectStore::isValidKey(key) || store.exists(key))
            continue;
        const QByteArray picture = draw(key);
        // An empty result means nothing was encoded; storing it would make exists() true and block
        // a later attempt.
        if (!picture.isEmpty())
            store.write(key, picture);
    }
}

} // namespace zumbel::backend
