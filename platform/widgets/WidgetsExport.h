#pragma once

// Classes of the tavikwidgets library whose member functions other modules take the address of (Qt's
// signal connections compare them): on Windows they are imported from the DLL itself, so that
// each function has one address; elsewhere the default visibility of the library does that.
#ifdef _WIN32
#ifdef tavikwidgets_EXPORTS
#define TAVIK_WIDGETS_EXPORT __declspec(dllexport)
#else
#define TAVIK_WIDGETS_EXPORT __declspec(dllimport)
#endif
#else
#define TAVIK_WIDGETS_EXPORT
#endif
