// The measurement log "vorlan_datalist.dat" in the product folder: the host
// reads it to learn which data files the scan engine saved. A sequence of
// records {u32 length n, n bytes of the file's full path}, little-endian, no
// header and no terminator; emptied at every library start.
#pragma once
#include <string>

// Sets the log path and creates the log empty (library start-up). A log
// that cannot be emptied would name the previous run's files as this run's:
// the failure is shown in a message box naming the file, and false tells
// the start-up to refuse.
bool InitMeasurementLog();
// Appends one record for the path; an empty text writes nothing. A failure
// to open the log is shown in a message box.
void AppendMeasurementLog(const char* text);
// The log's path in the system's own form (empty before InitMeasurementLog).
const std::string& MeasurementLogPath();
