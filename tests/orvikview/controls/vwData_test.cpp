// Parameter records, the per-channel holder and the channel palette.
#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/controls/ColorPalette.h"
#include "orvikview/controls/viewDataMans.h"
#include "orvikview/controls/vwData.h"
#include "tests/orvikview/GuiTestApp.h"

#include <QMetaObject>
#include <QMetaType>
#include <QObject>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

// A view spelled as the block views spell their bases, so moc names the holder.
class drcTestView : public QWidget, public viewDataMans<vwData::drc>
{
    Q_OBJECT
};

// A second holder type, so that a cast by name can be tried with the wrong holder as well as the
// right one. moc needs the QObject base first in the list, and it records the other base as text,
// exactly as spelled here.
class levelTestView : public QWidget, public viewDataMans<level_idx_t>
{
    Q_OBJECT
};

// Source of a signal that carries a record by value. A queued connection has to copy that argument
// into an event, which works only for a type known to the meta-type system.
class peqSender : public QObject
{
    Q_OBJECT
signals:
    void sigPeq(vwData::peq eq);
};

namespace {

// Collects log lines for as long as it lives, then puts the earlier sink back. The sink holds this
// object's address, so the object must stay where it is and outlive every log call made through
// it.
struct LogCapture {
    QStringList lines;
    GuiLog::Sink previous;
    LogCapture()
    {
        previous = GuiLog::setSink([this](int, const QString& text) { lines << text; });
    }
    ~LogCapture() { GuiLog::setSink(previous); }
};

TEST(vwDataRecords, DefaultsAndSize)
{
    const vwData::peq eq;
    EXPECT_EQ(eq.type, 0);
    EXPECT_FLOAT_EQ(eq.freq, 20.0f);
    EXPECT_FLOAT_EQ(eq.gain, 0.0f);
    EXPECT_FLOAT_EQ(eq.q, 0.7f);
    const vwData::drc d;
    // The braces fill the fields by position, so a reordered field fails here just as a changed
    // default does.
    EXPECT_EQ(d, (vwData::drc{100.0f, 100.0f, -48.0f, 1.0f}));
    EXPECT_EQ(vwData::noiseGate(), (vwData::noiseGate{0, 0, -90.0f}));
    EXPECT_EQ(vwData::sigGen(), (vwData::sigGen{2, 20.0f, -60.0f}));
    EXPECT_EQ(vwData::delay(), (vwData::delay{0, 0}));
    EXPECT_EQ(vwData::hlpf_pair(), (vwData::hlpf_pair{0, 0.0f})); // value-initialised, never garbage
    EXPECT_TRUE(vwData::firData().coeffs.empty());
    EXPECT_EQ(sizeof(vwData::hlpf), 16u);
    const vwData::hlpfCurveObject pair;
    EXPECT_EQ(pair.hpf, nullptr);
    EXPECT_EQ(pair.lpf, nullptr);
}

TEST(vwDataRecords, RegisteredByNameOnceAndDeliveredQueued)
{
    guiTestApp();
    registerVwDataTypes();
    const char* names[] = {"vwData::drc",         "vwData::peq",       "vwData::hlpf",   "vwData::hlpf_pair",
                           "vwData::delay",       "vwData::noiseGate", "vwData::sigGen", "vwData::firData",
                           "std::vector<double>", "std::vector<float>"};
    std::vector<int> ids;
    for (const char* n : names) {
        const int id = QMetaType::type(n);
        // QMetaType::type() returns UnknownType for a name nobody has registered.
        EXPECT_NE(id, QMetaType::UnknownType) << n;
        ids.push_back(id);
    }
    // Registering again must be harmless: each name has to keep the id it got the first time.
    registerVwDataTypes();
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(QMetaType::type(names[i]), ids[i]) << names[i];
    // Lets a QVariant holding the vector be read as a list of QVariants.
    EXPECT_TRUE(QVariant::fromValue(std::vector<double>{1.0, 2.0}).canConvert<QVariantList>());

    peqSender sender;
    QObject receiver;
    vwData::peq got;
    int calls = 0;
    QObject::connect(
        &sender, &peqSender::sigPeq, &receiver,
        [&](vwData::peq eq) {
            got = eq;
            ++calls;
        },
        Qt::QueuedConnection);
    const vwData::peq sent{3, 1234.5f, -6.5f, 2.25f};
    emit sender.sigPeq(sent);
    // Nothing has arrived yet, which shows the call was queued and not made directly. The record
    // waits as an event until processEvents() delivers it.
    EXPECT_EQ(calls, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, sent);
}

TEST(viewDataMansHolder, SetDataKeepsIndexAndRefusesBadCounts)
{
    LogCapture log;
    viewDataMans<vwData::drc> holder;
    holder.setIndex(3);
    const vwData::drc r{5.0f, 6.0f, -7.0f, 8.0f};
    // Makes the holder exactly eight items long, each a copy of r, and leaves the index alone.
    holder.setData(8, r);
    ASSERT_EQ(holder.m_items.size(), 8u);
    for (const auto& item : holder.m_items)
        EXPECT_EQ(item, r);
    EXPECT_EQ(holder.m_index, 3);
    EXPECT_TRUE(log.lines.isEmpty());

    // The argument refers into the very container being refilled, so its value must be taken
    // before the old items are dropped or overwritten.
    holder.setData(4, holder.m_items[2]); // the template is one of its own elements
    EXPECT_EQ(holder.m_items.size(), 4u);
    EXPECT_EQ(holder.m_items[3], r);

    // Negative and oversized counts are refused whole: the four items stay as they were, and one
    // log line names the count.
    for (int bad : {-1, -100000, 1025, 1 << 30}) {
        log.lines.clear();
        holder.setData(bad, vwData::drc());
        EXPECT_EQ(holder.m_items.size(), 4u) << bad;
        EXPECT_EQ(holder.m_items[0], r) << bad;
        ASSERT_EQ(log.lines.size(), 1) << bad;
        EXPECT_TRUE(log.lines[0].contains(QString::number(bad))) << log.lines[0].toStdString();
    }

    // Zero is a valid count and empties the holder. The index stays 3 although no such item exists
    // any more, so an index has to be checked before it is used.
    holder.setData(0, r);
    EXPECT_TRUE(holder.m_items.empty());
    EXPECT_EQ(holder.m_index, 3);
}

TEST(viewDataMansHolder, ItemAtIsBoundsChecked)
{
    viewDataMans<level_idx_t> holder;
    holder.setData(2, 7);
    ASSERT_NE(holder.itemAt(1), nullptr);
    EXPECT_EQ(*holder.itemAt(1), 7);
    // Both ends are tested: with two items the valid indexes are 0 and 1, and anything else gives
    // null instead of a reference past the items.
    EXPECT_EQ(holder.itemAt(-1), nullptr);
    EXPECT_EQ(holder.itemAt(2), nullptr);
    const auto& constHolder = holder;
    EXPECT_EQ(constHolder.itemAt(0), holder.itemAt(0));
}

TEST(viewDataMansHolder, CastByMetaObjectName)
{
    guiTestApp();
    drcTestView view;
    void* drcHolder = view.qt_metacast("viewDataMans<vwData::drc>");
    // The holder is the second base, so its address differs from that of the view. The expected
    // value therefore needs the static_cast and cannot be &view itself.
    EXPECT_EQ(drcHolder, static_cast<viewDataMans<vwData::drc>*>(&view));
    EXPECT_EQ(view.qt_metacast("viewDataMans<level_idx_t>"), nullptr);
    levelTestView level;
    EXPECT_EQ(level.qt_metacast("viewDataMans<level_idx_t>"), static_cast<viewDataMans<level_idx_t>*>(&level));
}

TEST(channelPaletteColors, FillAndLookup)
{
    // The palette is a global shared by every test in the process, so it is emptied first to get a
    // known start.
    channelPalette.clear();
    const QColor first = paletteColor(5); // empty palette: key 0 appears, invalid
    EXPECT_FALSE(first.isValid());
    EXPECT_EQ(channelPalette.keys(), QList<int>{0});

    fillColorPalette(32);
    EXPECT_EQ(channelPalette.size(), 32);
    EXPECT_EQ(channelPalette.firstKey(), 0);
    EXPECT_EQ(channelPalette.lastKey(), 31);
    struct Case {
        int key;
        QColor colour;
        const char* why;
    };
    // The expected red for key 0 also shows that filling replaces the invalid colour which the
    // lookup on the empty palette left there.
    const Case cases[] = {
        {0, QColor(255, 0, 0), "first fixed"},       {2, QColor(88, 188, 111), "fixed"},
        {8, QColor(64, 128, 128), "shared with 10"}, {10, QColor(64, 128, 128), "shared with 8"},
        {15, QColor(155, 100, 123), "last fixed"},   {-3, QColor(255, 0, 0), "negative keys read key 0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(paletteColor(c.key), c.colour) << c.why;
    // A key past the end reads the last colour, so 99 gives the one at 31.
    EXPECT_EQ(paletteColor(99), channelPalette.value(31));
    EXPECT_EQ(paletteColor(31).alpha(), 255);
    EXPECT_EQ(channelPalette.size(), 32); // lookups do not grow it

    // The sixteen fixed colours are the minimum: asking for 4 leaves keys 0 to 15 and drops 16 to
    // 31, after which key 99 reads 15.
    fillColorPalette(4);
    EXPECT_EQ(channelPalette.size(), 16);
    EXPECT_EQ(channelPalette.lastKey(), 15);
    EXPECT_EQ(paletteColor(99), QColor(155, 100, 123));
}

} // namespace

#include "vwData_test.moc"
