#pragma once

#include <cstddef>

// The framework's PNG and JPEG readers, built against the system's libpng and libjpeg, cannot
// survive the libraries' error paths: the PNG reader's error handler returns where libpng
// expects it to jump, which sends the thread into a stack frame that is gone, and the JPEG
// reader's error exit returns into libjpeg, which goes on in an undefined state. A file that
// reaches either path takes the host down. decodesCleanly decodes the file beforehand, with
// the same steps and handlers that fail safely, so that only files the framework reads without
// an error ever reach it.
namespace layout
{

// True when a PNG or JPEG file decodes to its end without an error and without reading beyond
// its bytes, as the framework's reader would decode it; true for a file of any other kind,
// which this does not read.
bool decodesCleanly(const void* data, std::size_t size);

} // namespace layout
