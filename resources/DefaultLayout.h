#pragma once

// Player layout of an instrument that brings none.
extern const char* const kDefaultLayoutXml;
