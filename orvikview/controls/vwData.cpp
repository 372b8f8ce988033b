// Meta-type registration of the parameter records.
#include "orvikview/controls/vwData.h"

static_assert(sizeof(vwData::hlpf) == 16, "the record keeps its 16-byte size");

void registerVwDataTypes()
{
    // Qt keeps one id per name and one iterable converter per container, so calling again is harmless.
    qRegisterMetaType<vwData::drc>("vwData::drc");
    qRegisterMetaType<vwData::peq>("vwData::peq");
    qRegisterMetaType<vwData::hlpf>("vwData::hlpf");
    qRegisterMetaType<vwData::hlpf_pair>("vwData::hlpf_pair");
    qRegisterMetaType<vwData::delay>("vwData::delay");
    qRegisterMetaType<vwData::noiseGate>("vwData::noiseGate");
    qRegisterMetaType<vwData::sigGen>("vwData::sigGen");
    qRegisterMetaType<vwData::firData>("vwData::firData");
    qRegisterMetaType<std::vector<double>>("std::vector<double>");
    qRegisterMetaType<std::vector<float>>("std::vector<float>");
}
