#pragma once

#include <QString>
#include <QStringList>
#include <chrono>

namespace orvanta::host {

// The two arguments the program answers itself, before it shows anything or
// asks a running client anything; every other argument is handed to the
// application, which ignores it.
enum class InformationalOption { None, Help, Version };

// The first of --help (or -h) and --version among the arguments after the
// program's name.
InformationalOption ChooseInformationalOption(const QStringList& arguments);

// What --help prints.
QString HelpText();

// "orvanta 1.0.0", and the package the program at `programPath` came with
// when the package manager knows it: "orvanta 1.0.0 (package orvanta
// 1.0.0+20261216223015)". The package manager is asked for at most `limit`.
QString VersionText(const QString& programPath, std::chrono::milliseconds limit);

// Answers an informational option on standard output: the exit code when
// one was given, -1 when the program should start.
int AnswerInformationalOption(int argc, char** argv);

}  // namespace orvanta::host
