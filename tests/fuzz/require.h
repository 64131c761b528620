// The fuzz targets' check: a broken expectation aborts, which libFuzzer
// reports as a finding and keeps the input.
#pragma once

// Aborts with `what` on stderr unless `holds`.
void Require(bool holds, const char* what);
