#pragma once

#include <QString>

// The decoder maker's name for the manufacturer id a decoder reports in CV8;
// ids without a name give "Unknown " and the id.
QString ManufacturerName(quint8 id);
