// The files the front end and the engine exchange in the working directory,
// in the upper-case form both programs use.  Standard library only: this is
// the one header of the engine that the front end includes.
#pragma once

namespace mondrake {

inline constexpr const char* kMarkerFile =
    "VELTRASOM.ERR";  // run marker: 1 running or failed, 0 done
inline constexpr const char* kControlFile = "VELTRASOM.INP";  // the eight names of the analysis

// The lines of the control file, from 1.  Lines 2 to 7 name the workbooks
// the user chose: the engine echoes them but opens the run files above in
// their place.  It opens the log under the name of line 8.
inline constexpr int kControlDirectoryLine = 1;  // the working directory; not used by the engine
inline constexpr int kControlMetspecLine = 2;
inline constexpr int kControlObsLine = 3;
inline constexpr int kControlEzeroLine = 4;
inline constexpr int kControlEoneLine = 5;
inline constexpr int kControlCorrLine = 6;
inline constexpr int kControlResultsLine = 7;
inline constexpr int kControlLogLine = 8;
inline constexpr int kControlLines = 8;
inline constexpr const char* kMetspecFile = "VELTRASOM_METSPEC.csv";
inline constexpr const char* kObsFile = "VELTRASOM_OBS.csv";
inline constexpr const char* kEzeroFile = "VELTRASOM_EZERO.csv";
inline constexpr const char* kEoneFile = "VELTRASOM_EONE.csv";
inline constexpr const char* kCorrFile = "VELTRASOM_CORR.csv";
inline constexpr const char* kResultsFile = "VELTRASOM_OUT.csv";

}  // namespace mondrake
