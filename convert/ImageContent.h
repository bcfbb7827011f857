#pragma once
// Telling an image by its bytes, for the exports that embed or typeset the images a document names.
#include <QByteArray>
#include <QString>

// True when `head`, the first bytes of a file, begin like an image a document may embed: PNG, JPEG,
// GIF, BMP, TIFF, WebP, EMF, WMF, or SVG (an XML document whose first element is "svg").
bool IsImageContent(const QByteArray& head);

// The usual extension (".png", ".jpg", ".gif", ".bmp", ".tif", ".webp", ".emf", ".wmf", ".svg") of the
// image that `head` begins (IsImageContent), ".pdf" for a PDF document, else "".
QString ImageContentExtension(const QByteArray& head);
