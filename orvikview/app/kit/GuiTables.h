// Constant tables of the GUI: filter-type code maps, fader and button-list looks, project icons.
#pragma once

#include <QColor>
#include <QMap>
#include <QString>

#include <cstdint>

using TypeCodeMap = QMap<uint8_t, uint8_t>;

// Link code (key) to the code of the GUI's block view (value).
extern const TypeCodeMap peqTypeMap;  // off, peaking, band-pass, high shelf, low shelf, notch
extern const TypeCodeMap hlpfTypeMap; // identity on 0..20

// Link code to view code; 0 when the map has no such key.
uint8_t viewCodeOf(const TypeCodeMap& map, uint8_t linkCode);
// View code to link code: the first key in ascending order holding that value; 0 when none does.
uint8_t linkCodeOf(const TypeCodeMap& map, uint8_t viewCode);

// Fader bank highlight.
extern const QColor pusherIdleColor;
extern const QColor pusherSelectedColor;

// Button list: the released button gets the first style, every other button the second.
extern const QString btnlistSelectedStyle;
extern const QString btnlistNormalStyle;

// Project view pictures.
extern const QString iconDeviceList;
extern const QString iconLnMach;
extern const QString iconSpeakerMach;
extern const QString iconDiyin;
