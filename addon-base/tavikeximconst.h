#pragma once

// Names of the class and school data that the report-card add-on exchanges through its
// report data workbook and its template settings. Compile-time constants with internal
// linkage: every user carries the values itself, and no shared inline object is created
// (which would keep an add-on from being unloaded).

#include <QLatin1StringView>

namespace tavik {

constexpr QLatin1StringView CeximSchule{"Schule"};
constexpr QLatin1StringView CeximKlassenstufe{"Klassenstufe"};
constexpr QLatin1StringView Ceximschuljahr{"Schuljahr"};
constexpr QLatin1StringView Ceximdatumab{"Datum_ab"};
constexpr QLatin1StringView Ceximneueklasse{"Neue_Klasse"};
constexpr QLatin1StringView CeximKonferenzbeschluss{"Konferenzbeschluss"};
constexpr QLatin1StringView Ceximwiederbeginn{"Wiederbeginn"};
constexpr QLatin1StringView Ceximdatum{"Datum"};
constexpr QLatin1StringView Ceximschulort{"Schulort"};
constexpr QLatin1StringView CeximSchulleiter{"Schulleiter"};
constexpr QLatin1StringView CeximKlassenlehrer{"Klassenlehrer"};
constexpr QLatin1StringView CeximUhrzeit{"Uhrzeit"};
constexpr QLatin1StringView Ceximversetzt{"Versetzt"};
constexpr QLatin1StringView czeugnisvorlage{"Zeugnisvorlage"};
constexpr QLatin1StringView ceximgschulleiter{"Geschlecht_Schulleiter"};
constexpr QLatin1StringView ceximgklassenlehrer{"Geschlecht_Klassenlehrer"};

// Gender codes, one character each.
constexpr char16_t ceximmaennlich = u'M';
constexpr char16_t ceximweiblich = u'W';

} // namespace tavik
