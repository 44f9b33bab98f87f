// The files the front end and the engine exchange in the working directory,
// in the upper-case form both programs use.  Standard library only: this is
// the one header of the engine that the front end includes.
#pragma once

namespace mondrake {

inline constexpr const char* kMarkerFile =
    "VELTRASOM.ERR";  // run marker: 1 running or failed, 0 done
inline constexpr const char* kControlFile = "VELTRASOM.INP";  // the eight names of the analysis
inline constexpr const char* kMetspecFile = "VELTRASOM_METSPEC.csv";
inline constexpr const char* kObsFile = "VELTRASOM_OBS.csv";
inline constexpr const char* kEzeroFile = "VELTRASOM_EZERO.csv";
inline constexpr const char* kEoneFile = "VELTRASOM_EONE.csv";
inline constexpr const char* kCorrFile = "VELTRASOM_CORR.csv";
inline constexpr const char* kResultsFile = "VELTRASOM_OUT.csv";

}  // namespace mondrake
