// Shared response curves and the curve holders of the PEQ view.
#include "orvikview/controls/base_curve.h"
#include "orvikview/controls/viewDataMans.h"
#include "orvikview/controls/vwData.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks the starting values of the shared curve objects and how ownership passes between their
// holders. A holder keeps curves through shared_ptr, so copying it, or spreading a template over
// channels with setData, adds references to the same curve: an edit through one holder shows in
// the others, and the curve lives until the last reference goes.
TEST(baseCurve, FreshValues)
{
    const base_curve c;
    EXPECT_EQ(c.kind, 0);
    EXPECT_EQ(c.freq, 25.0);
    EXPECT_EQ(c.freq2, 10000.0);
    EXPECT_EQ(c.gain, 0.0);
    EXPECT_EQ(c.q, 0.7);
    EXPECT_TRUE(c.gains.empty());
    EXPECT_EQ(c.name, "P");
    EXPECT_TRUE(c.handle.isNull());
    EXPECT_EQ(c.color, QColor(Qt::yellow));

    const fir_curve fir;
    EXPECT_EQ(fir.designer, nullptr);
    EXPECT_EQ(fir.taps, 512u);
    EXPECT_EQ(fir.firType, 0);
    EXPECT_TRUE(fir.coeffs.empty() && fir.designed.empty() && fir.respFreqs.empty() && fir.respGains.empty());

    const compose_curve overlay;
    EXPECT_FALSE(overlay.withPeq);
    EXPECT_TRUE(overlay.hpfGains.empty() && overlay.lpfGains.empty() && overlay.peqGains.empty());
    EXPECT_EQ(overlay.levelDb, 0.0);
    // Subclasses never start without a function to call.
    EXPECT_EQ(peq_curve().designer, unityCoeffs);
    EXPECT_EQ(hlpf_curve().response, flatResponse);
}

TEST(baseCurve, DroppedByOwnerLivesOnInAnotherHolder)
{
    auto curve = std::make_shared<hlpf_curve>();
    std::weak_ptr<base_curve> watch = curve;
    vwData::hlpfCurveObject pair;
    pair.hpf = curve;
    const vwData::hlpfCurveObject copy = pair; // copies share, never clone
    curve->freq = 80.0;
    EXPECT_EQ(copy.hpf->freq, 80.0);
    curve.reset();
    // Together with the reset above this drops two of the three references; copy holds the last,
    // so the object and its changed freq must survive.
    pair = vwData::hlpfCurveObject();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(qobject_cast<hlpf_curve*>(copy.hpf.get())->freq, 80.0);
}

TEST(viewDataMansHolder, CurveHoldersShareTheirCurves)
{
    viewDataMans<vwData::peqCurveVector> holder;
    auto curve = std::make_shared<peq_curve>();
    vwData::peqCurveVector bands(2);
    bands[0].curve = curve;
    bands[0].type = 1;
    // The template has two bands but one curve, so the channels must also take over the null
    // pointer of the second band.
    holder.setData(3, bands);
    ASSERT_EQ(holder.m_items.size(), 3u);
    for (const auto& channel : holder.m_items) {
        ASSERT_EQ(channel.size(), 2u);
        EXPECT_EQ(channel[0].curve, curve); // the same object, not a copy
        EXPECT_EQ(channel[1].curve, nullptr);
    }
    curve->gain = 4.5;
    EXPECT_DOUBLE_EQ(holder.m_items[2][0].curve->gain, 4.5);
    EXPECT_EQ(curve.use_count(), 5); // ours, the template's, three channels'
}

} // namespace
