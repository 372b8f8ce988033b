// Response curves shared by the block views and the frequency-response view.
//
// Fields are public and read and written directly by owner and view; kind says which subclass
// a curve is (1 PEQ band, 2 high/low-pass, 3 composite overlay, 4 FIR).
#pragma once

#include "orvikview/controls/FilterMath.h"

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

// (result, taps, f1 Hz, f2 Hz, sample rate Hz, design type) -> coefficients in result.
using firDesignFn = void (*)(std::vector<double>& result, unsigned taps, double f1, double f2, double sampleRate,
                             int type);

class base_curve : public QObject
{
    Q_OBJECT
public:
    enum Kind { PeqKind = 1, HlpfKind = 2, ComposeKind = 3, FirKind = 4 };

    base_curve() = default;
    ~base_curve() override = default;

    int kind = 0;
    double freq = 25.0;     // Hz: band centre, cutoff, or first FIR band edge
    double freq2 = 10000.0; // Hz: second FIR band edge
    double gain = 0.0;      // dB; kept 0 for high/low-pass curves
    double q = 0.7;
    std::vector<double> gains; // dB on the view's grid, written by the view
    QString name = QStringLiteral("P");
    QRectF handle; // as last drawn, widget coordinates
    QColor color = QColor(Qt::yellow);
};

class peq_curve : public base_curve
{
    Q_OBJECT
public:
    peq_curve() { kind = PeqKind; }
    peqDesignFn designer = unityCoeffs;
};

class hlpf_curve : public base_curve
{
    Q_OBJECT
public:
    hlpf_curve() { kind = HlpfKind; }
    bool highPass = false;
    hlpfResponseFn response = flatResponse; // flatResponse ("off") cannot be dragged
};

class fir_curve : public base_curve
{
    Q_OBJECT
public:
    fir_curve() { kind = FirKind; }
    firDesignFn designer = nullptr; // none: the imported coeffs are used
    uint32_t taps = 512;
    int32_t firType = 0;
    std::vector<float> designed;
    std::vector<float> coeffs;
    std::vector<float> respFreqs; // Hz
    std::vector<float> respGains; // dB, one per frequency
};

// One output's overlay: band, high-pass and low-pass responses plus the fader level.
class compose_curve : public base_curve
{
    Q_OBJECT
public:
    compose_curve() { kind = ComposeKind; }
    bool withPeq = false;
    std::vector<double> hpfGains;
    std::vector<double> lpfGains;
    std::map<int, std::vector<double>> peqGains; // by band number
    double levelDb = 0.0;
};
