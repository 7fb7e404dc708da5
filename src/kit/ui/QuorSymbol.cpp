/*
 * Maps symbol names to text glyphs and wraps a glyph in a QIcon that paints it at any size. Names
 * are found by binary search in a compile-time table whose order a static_assert enforces, and
 * unknown names fall back to a fixed glyph. GlyphIconEngine draws the glyph in one colour through
 * a font fallback list, dims it when disabled, and renders pixmaps at the requested scale.
 */
#include "kit/ui/QuorSymbol.hpp"

#include <QFont>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <array>
#include <utility>

#include "kit/ui/QuorGlassTokens.hpp"

namespace corvane {
namespace {

// name views a string literal, so entries need no storage of their own; several names may share
// one glyph.
struct SymbolGlyph {
    std::string_view name;
    const char* glyph;  // UTF-8
};

// Sorted by name for binary search.
constexpr std::array symbolGlyphs = std::to_array<SymbolGlyph>({
    {"arrow.clockwise", "\u27F3"},
    {"arrow.down.app.fill", "\u2B07"},
    {"arrow.down.doc", "\u2B07"},
    {"arrow.down.left.circle.fill", "\u2199"},
    {"arrow.left.arrow.right", "\u21C4"},
    {"arrow.triangle.2.circlepath", "\u21BB"},
    {"arrow.up.circle", "\u2B06"},
    {"arrow.up.doc", "\u2B06"},
    {"arrow.up.right.circle.fill", "\u2197"},
    {"aspectratio", "\u25AD"},
    {"backward.fill", "\u23EE"},
    {"battery.75percent", "\U0001F50B"},
    {"bell.badge.fill", "\U0001F514"},
    {"bonjour", "\u25CE"},
    {"cable.connector", "\u2301"},
    {"cable.connector.slash", "\u2300"},
    {"camera.viewfinder", "\U0001F4F7"},
    {"checkmark.circle.fill", "\u2714"},
    {"checkmark.shield.fill", "\u2714"},
    {"chevron.backward", "\u276E"},
    {"clock.arrow.circlepath", "\u21BA"},
    {"cpu", "\u2699"},
    {"curlybraces", "{}"},
    {"doc.fill", "\U0001F4C4"},
    {"doc.on.clipboard", "\U0001F4CB"},
    {"doc.on.clipboard.fill", "\U0001F4CB"},
    {"doc.on.doc", "\u2398"},
    {"dpad.fill", "\u271A"},
    {"exclamationmark.triangle", "\u26A0"},
    {"exclamationmark.triangle.fill", "\u26A0"},
    {"folder", "\U0001F4C1"},
    {"folder.fill", "\U0001F4C2"},
    {"forward.fill", "\u23ED"},
    {"gearshape.fill", "\u2699"},
    {"house.fill", "\u2302"},
    {"info.circle", "\u2139"},
    {"ipad.landscape", "\u25AD"},
    {"iphone.and.arrow.forward", "\U0001F4F2"},
    {"iphone.radiowaves.left.and.right", "\U0001F4F1"},
    {"key.fill", "\U0001F511"},
    {"key.radiowaves.forward", "\U0001F511"},
    {"link", "\U0001F517"},
    {"list.bullet.rectangle", "\u2637"},
    {"lock.shield.fill", "\U0001F512"},
    {"macwindow", "\U0001F5D4"},
    {"magnifyingglass", "\U0001F50D"},
    {"network", "\U0001F310"},
    {"paperplane.fill", "\u27A4"},
    {"play.fill", "\u25B6"},
    {"playpause.fill", "\u23EF"},
    {"power", "\u23FB"},
    {"qrcode", "\u25A6"},
    {"rectangle.on.rectangle.angled", "\u29C9"},
    {"safari", "\U0001F310"},
    {"shippingbox.fill", "\U0001F4E6"},
    {"slider.horizontal.3", "\u2630"},
    {"smartphone", "\U0001F4F1"},
    {"speaker.minus.fill", "\U0001F509"},
    {"speaker.plus.fill", "\U0001F50A"},
    {"square.and.arrow.down", "\u2913"},
    {"square.and.arrow.up", "\u2912"},
    {"square.and.arrow.up.on.square.fill", "\u2912"},
    {"square.on.square", "\u29C9"},
    {"stop.fill", "\u25A0"},
    {"sun.max.fill", "\u2600"},
    {"terminal", "\u2328"},
    {"terminal.fill", "\u2328"},
    {"text.alignleft", "\u2261"},
    {"trash", "\U0001F5D1"},
    {"tray", "\U0001F4E5"},
    {"tray.and.arrow.up", "\U0001F4E4"},
    {"wifi", "\U0001F4F6"},
    {"wifi.badge.plus", "\U0001F4F6"},
    {"wifi.circle.fill", "\U0001F4F6"},
    {"wifi.slash", "\u2298"},
    {"xmark", "\u2715"},
    {"xmark.circle.fill", "\u2716"},
});

// Runs at compile time: each name must compare strictly greater than the one before it, so an
// out-of-order or duplicate entry stops the build instead of silently breaking the binary search.
static_assert([] {
    for (std::size_t i = 1; i < symbolGlyphs.size(); ++i)
        if (!(symbolGlyphs[i - 1].name < symbolGlyphs[i].name)) return false;
    return true;
}());

const SymbolGlyph* findSymbol(std::string_view name) {
    // lower_bound returns the first entry not less than name, using the same string_view ordering
    // that the sort check uses.
    const auto it = std::lower_bound(symbolGlyphs.begin(), symbolGlyphs.end(), name,
                                     [](const SymbolGlyph& entry, std::string_view key) { return entry.name < key; });
    // A hit must still match exactly, since lower_bound also lands on the next larger name or on
    // end.
    return it != symbolGlyphs.end() && it->name == name ? &*it : nullptr;
}

// Paints the glyph at whatever size and device pixel ratio the icon is asked for.
class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(QString glyph, QColor colour) : glyph_(std::move(glyph)), colour_(std::move(colour)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor colour = colour_;
        // Disabled icons keep 40 percent of the colour's alpha, so an opaque colour draws at 0.4.
        if (mode == QIcon::Disabled) colour.setAlphaF(colour.alphaF() * 0.4);
        QFont font(QStringLiteral("DejaVu Sans"));
        // The family list lets Qt fall back to later fonts for glyphs that the first one lacks.
        font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Symbola"), QStringLiteral("Noto Color Emoji")});
        // The glyph fills four fifths of the rect's height: 14 gives 11, 16 gives 12, and a rect 1
        // high still gets one pixel instead of zero.
        font.setPixelSize(std::max(1, rect.height() * 4 / 5));
        // save and restore leave the caller's font, pen and render hints as they were.
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setFont(font);
        painter->setPen(colour);
        painter->drawText(rect, Qt::AlignCenter, glyph_);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // Plain pixmap requests are rendered at scale 1 through the same path.
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // The pixmap holds size times scale device pixels, and setting the ratio lets painting use
        // logical coordinates: size 16 at scale 2 gives 32 by 32 pixels, with the glyph painted
        // into a 16-unit rect.
        QPixmap pixmap(size * scale);
        // A transparent fill leaves only the glyph visible over whatever the icon is drawn on.
        pixmap.fill(Qt::transparent);
        pixmap.setDevicePixelRatio(scale);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // The copy carries the glyph and the colour, so a detached icon paints the same.
    QIconEngine* clone() const override { return new GlyphIconEngine(glyph_, colour_); }
    QString key() const override { return QStringLiteral("corvane-glyph"); }

private:
    QString glyph_;
    QColor colour_;
};

}  // namespace

QString QuorSymbol::glyph(std::string_view name) {
    const auto* entry = findSymbol(name);
    // Unknown names get a fixed fallback glyph rather than an empty icon.
    return QString::fromUtf8(entry ? entry->glyph : "\u2022");
}

bool QuorSymbol::isKnown(std::string_view name) { return findSymbol(name) != nullptr; }

QIcon QuorSymbol::icon(std::string_view name, const QColor& colour) {
    // A default-constructed, invalid colour falls back to the primary text colour; this is how the
    // defaulted symbolColour arguments in the style helpers resolve.
    return QIcon(new GlyphIconEngine(glyph(name), colour.isValid() ? colour : QuorGlassTokens::textPrimary()));
}

}  // namespace corvane
