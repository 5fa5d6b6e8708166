@echo off
rem Installs tabvet on Windows: copies tabvet.exe and msg\ptmsg.msg into a
rem product directory and registers that directory under
rem HKEY_LOCAL_MACHINE\Software\Corvane\MAREN Provider\<version> as PathName,
rem where tabvet looks for its messages.
rem
rem   install.cmd [directory]    default: %ProgramFiles%\tabvet
rem
rem Run it from the folder that holds tabvet.exe and msg\ptmsg.msg, in a
rem command prompt opened as administrator (the value lies in the machine hive).
setlocal
set "SOURCE=%~dp0"
set "TARGET=%~1"
if "%TARGET%"=="" set "TARGET=%ProgramFiles%\tabvet"
set "VERSION=07.00.00.00"
set "KEY=HKLM\Software\Corvane\MAREN Provider\%VERSION%"

if not exist "%SOURCE%tabvet.exe" goto missing
if not exist "%SOURCE%msg\ptmsg.msg" goto missing
if not exist "%TARGET%\msg" mkdir "%TARGET%\msg"
if not exist "%TARGET%\msg" goto failed
copy /y "%SOURCE%tabvet.exe" "%TARGET%\tabvet.exe" >nul
if errorlevel 1 goto failed
copy /y "%SOURCE%msg\ptmsg.msg" "%TARGET%\msg\ptmsg.msg" >nul
if errorlevel 1 goto failed
reg add "%KEY%" /v PathName /t REG_SZ /d "%TARGET%" /f >nul
if errorlevel 1 goto failed
echo tabvet installed in %TARGET%
exit /b 0

:missing
echo install: tabvet.exe and msg\ptmsg.msg must lie beside this script 1>&2
exit /b 1

:failed
echo install: could not install into %TARGET% or register it (run as administrator) 1>&2
exit /b 1
