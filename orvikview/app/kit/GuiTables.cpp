// Constant tables of the GUI: filter-type code maps, fader and button-list looks, project icons.
#include "orvikview/app/kit/GuiTables.h"

namespace {

TypeCodeMap makeIdentity(uint8_t last)
{
    TypeCodeMap map;
    // The counter is wider than uint8_t so that the loop also ends for last = 255, where a uint8_t
    // would wrap to 0.
    for (unsigned code = 0; code <= last; ++code)
        map.insert(static_cast<uint8_t>(code), static_cast<uint8_t>(code));
    return map;
}

QString gradient()
{
    struct Stop {
        const char* pos;
        int rgb;
    };
    static const Stop stops[] = {{"0", 100},  {"0.1", 70}, {"0.2", 50}, {"0.3", 34}, {"0.4", 33}, {"0.5", 32},
                                 {"0.7", 31}, {"0.7", 30}, {"0.8", 50}, {"0.9", 70}, {"1", 100}};
    QString text = QStringLiteral("background-color: qlineargradient(x1:1, y1:0, x2:1, y2:1,");
    const int n = int(sizeof stops / sizeof stops[0]);
    for (int i = 0; i < n; ++i) {
        // One arg() call fills all three %2 places, giving equal red, green and blue: {"0.1", 70}
        // becomes "stop:0.1 rgba(70, 70, 70, 1)".
        text +=
            QStringLiteral("        stop:%1 rgba(%2, %2, %2, 1)").arg(QLatin1String(stops[i].pos)).arg(stops[i].rgb);
        text += i + 1 < n ? QStringLiteral(",") : QStringLiteral(");");
    }
    return text;
}

} // namespace

// Link code 2 maps to view code 5, and 3 to 5 each move down by one. No value repeats, so
// linkCodeOf undoes viewCodeOf: 2 gives 5, and 5 gives 2 again.
const TypeCodeMap peqTypeMap = {{0, 0}, {1, 1}, {2, 5}, {3, 2}, {4, 3}, {5, 4}};
const TypeCodeMap hlpfTypeMap = makeIdentity(20);

uint8_t viewCodeOf(const TypeCodeMap& map, uint8_t linkCode)
{
    return map.value(linkCode, 0);
}

uint8_t linkCodeOf(const TypeCodeMap& map, uint8_t viewCode)
{
    // QMap iterates in ascending key order, which makes the first match the lowest link code. A
    // result of 0 can also be a real match, as for view code 0 in peqTypeMap.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        if (it.value() == viewCode)
            return it.key();
    return 0;
}

const QColor pusherIdleColor(31, 31, 31, 0);
const QColor pusherSelectedColor(255, 147, 7, 80);

const QString btnlistNormalStyle = gradient();
const QString btnlistSelectedStyle = QStringLiteral("border:2px solid #997030; ") + gradient();

const QString iconDeviceList = QStringLiteral(":/resource/icon/devicelist.png");
const QString iconLnMach = QStringLiteral(":/resource/icon/lnmach.PNG");
const QString iconSpeakerMach = QStringLiteral(":/resource/icon/speakermach.png");
const QString iconDiyin = QStringLiteral(":/resource/icon/diyin.PNG");
