#pragma once
// CDpiScale: turns lengths in the program's own units into device-independent pixels. A unit is a
// pixel at 100 DPI: n units are n x dpi / 100 pixels, rounded to the nearest (700 -> 672 at 96 DPI,
// 840 at 120 DPI, 1344 at 192 DPI).
#include <QGuiApplication>
#include <QScreen>
#include <QtMath>

class CDpiScale {
public:
  // The primary screen's horizontal logical DPI, read once now (96 without a screen).
  CDpiScale() : m_dpi(ScreenDpi()) {}
  explicit CDpiScale(int dpi) : m_dpi(dpi) {}

  int GetDpi() const { return m_dpi; }
  int Scale(int n) const { return qRound(double(n) * m_dpi / 100.0); }

private:
  static int ScreenDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? qRound(screen->logicalDotsPerInchX()) : 96;
  }

  int m_dpi;
};
