// Converters between the local link's parameter records and the blocks of the scene records.
#pragma once

#include "backends/sevralib/tq/TqValues.h"
#include "common/rtmsg_params.h"

#include <cstdint>
#include <optional>

namespace sevra {

// --- link payload -> scene block ---
// A type that has no unit code gives nullopt, so a handler refuses it instead of sending some other
// filter.
std::optional<PeqBand> packPeqBand(const rtmsg::PeqParam& p);
DrcValues toSceneDynamics(const rtmsg::DrcParam& p);
// Starts from the default pair (1, 20 Hz, 1, 20000 Hz) and sets the chosen half only.
std::optional<HlpfPair> toSceneFilter(const rtmsg::HlpfParam& p, bool highPass);
GateValues toSceneGate(const rtmsg::NoiseGateParam& p);
SigGenValues toSceneSigGen(const rtmsg::SigGenParam& p);
int32_t toSceneFeedback(const rtmsg::FeedbackParam& p);
// Starts from the default block (type 3, unit impulse of 512 taps); taps capped to 0..512, the first
// taps coefficients taken from the list as far as it goes. An empty list keeps the unit impulse.
FirBlock toSceneFir(const rtmsg::FirParam& p);

// --- scene block -> link payload (flag 0) ---
// A unit type without a link code reports as link type 0.
rtmsg::PeqParam unpackPeqBand(const PeqBand& band);
rtmsg::DrcParam toLinkDynamics(const DrcValues& v);
rtmsg::HlpfParam toLinkFilter(const HlpfPair& pair, bool highPass);
rtmsg::NoiseGateParam toLinkGate(const GateValues& v);
rtmsg::SigGenParam toLinkSigGen(const SigGenValues& v);
rtmsg::FeedbackParam toLinkFeedback(int32_t level);
// The coefficient list holds the first taps coefficients (at most 512).
rtmsg::FirParam toLinkFir(const FirBlock& fir);

} // namespace sevra
