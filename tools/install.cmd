@echo off
rem Installs tabvet on Windows: copies tabvet.exe, tabkit.exe (when it lies
rem beside this script) and msg\ptmsg.msg into a product directory and
rem registers that directory's full path under
rem HKEY_LOCAL_MACHINE\Software\Corvane\MAREN Provider\<version> as PathName
rem (in the 64-bit view, which tabvet.exe reads), where tabvet looks for its
rem messages.
rem
rem   install.cmd [directory]    default: %ProgramFiles%\tabvet (64-bit)
rem
rem Run it from the folder that holds tabvet.exe and msg\ptmsg.msg, in a
rem command prompt opened as administrator (the value lies in the machine hive).
rem It never asks anything. It says "installed" and ends with status 0 only
rem when every step succeeded; otherwise it names the step and the system's
rem reason, puts back what it changed, and ends with status 1.
rem
rem When PathName already names another folder that holds msg\ptmsg.msg (the
rem plotting system's own installation), the value stays as it is and tabvet
rem uses that catalog: only the programs are copied, and no msg folder is made.
rem
rem Every path is used between quotes and never echoed bare, so a folder named
rem with spaces, "&" or "^" works; delayed expansion stays off for "!".
setlocal EnableExtensions DisableDelayedExpansion
set "SOURCE=%~dp0"
set "VERSION=07.00.00.00"
set "KEY=HKLM\Software\Corvane\MAREN Provider\%VERSION%"
set "STATUS=1"

if not exist "%SOURCE%tabvet.exe" goto missing
if not exist "%SOURCE%msg\ptmsg.msg" goto missing

rem The folder: as given (Tab completion ends it with "\"), else the 64-bit
rem Program Files, which a 32-bit prompt names ProgramW6432.
set "P=%~1"
if not defined P set "P=%ProgramFiles%\tabvet"
if "%~1"=="" if defined ProgramW6432 set "P=%ProgramW6432%\tabvet"
call :full_path
set "TARGET=%P%"

rem A scratch folder for the copies' messages and the files a re-install
rem replaces, so that a failure can put them back. cmd itself needs the
rem temporary folder to read the registered value: without it the value
rem would look absent, and another installation's would be replaced.
set "WORK=%TEMP%\tabvet-install-%RANDOM%%RANDOM%"
if exist "%TEMP%\" mkdir "%WORK%" 2>nul
if not exist "%WORK%\" (
  >&2 echo install: cannot make a scratch folder in the temporary folder "%TEMP%"
  exit /b 1
)

call :current_value
set "OTHER="
if defined CURRENT if /i not "%CURRENT%"=="%TARGET%" if exist "%CURRENT%\msg\ptmsg.msg" set "OTHER=%CURRENT%"

rem Each step ends with errorlevel 1 when it failed. "||" is not used: Wine's
rem cmd takes that branch after a "call" that ended with "exit /b 0".
call :make_folders
if errorlevel 1 goto failed
call :copy_file tabvet.exe
if errorlevel 1 goto undo
rem tabkit needs no catalog or registry value: it is copied beside tabvet.
if exist "%SOURCE%tabkit.exe" call :copy_file tabkit.exe
if errorlevel 1 goto undo
if defined OTHER goto done
call :copy_file msg\ptmsg.msg
if errorlevel 1 goto undo
call :register
if errorlevel 1 goto undo

:done
echo tabvet installed in "%TARGET%"
if defined OTHER (
  echo PathName already names the installation in "%OTHER%": it stays as it is, and tabvet
  echo will use that installation's message catalog; msg\ptmsg.msg was not copied.
)
set "STATUS=0"
goto finish

:undo
call :restore tabvet.exe
call :restore tabkit.exe
call :restore msg\ptmsg.msg
if defined FIRST_NEW rd /s /q "%FIRST_NEW%" 2>nul
if defined MADE_MSG rd "%TARGET%\msg" 2>nul
if defined UNDO_FAILED (
  >&2 echo install: the folder "%TARGET%" may now hold a part of the install
) else (
  >&2 echo install: nothing was installed; the folder is as it was before the run
)

:failed
:finish
rd /s /q "%WORK%" 2>nul
exit /b %STATUS%

:missing
>&2 echo install: tabvet.exe and msg\ptmsg.msg must lie beside this script
exit /b 1

rem ---------------------------------------------------------------------------
rem Subroutines. Each takes its input in variables, so that no path passes
rem through "call" (which would expand "%" in it a second time).

rem P as a full path (from the working folder), without a final "\" unless
rem it is a drive's root.
:full_path
for %%I in ("%P%") do set "P=%%~fI"
:strip_backslash
if not "%P:~-1%"=="\" exit /b 0
if "%P:~-2%"==":\" exit /b 0
set "P=%P:~0,-1%"
goto strip_backslash

rem CURRENT: the registered PathName as a full path (a REG_EXPAND_SZ value
rem expanded), or undefined.
:current_value
set "CURRENT="
set "TYPE="
for /f "tokens=1,2,*" %%A in ('reg query "%KEY%" /v PathName /reg:64 2^>nul') do (
  if /i "%%A"=="PathName" (
    set "TYPE=%%B"
    set "CURRENT=%%C"
  )
)
if not defined CURRENT exit /b 0
if /i "%TYPE%"=="REG_EXPAND_SZ" call set "CURRENT=%CURRENT%"
set "P=%CURRENT%"
call :full_path
set "CURRENT=%P%"
exit /b 0

rem Makes TARGET and, unless another installation's catalog is used, its msg
rem folder. FIRST_NEW: the outermost folder that this run made, if any; never
rem a drive's root (the only folder whose full path ends with "\").
:make_folders
set "FIRST_NEW="
set "P=%TARGET%"
:find_first_new
if "%P:~-1%"=="\" goto make_target
if exist "%P%\" goto make_target
set "FIRST_NEW=%P%"
for %%I in ("%P%\..") do set "P=%%~fI"
if /i not "%P%"=="%FIRST_NEW%" goto find_first_new
:make_target
if not exist "%TARGET%\" mkdir "%TARGET%" >"%WORK%\reason.txt" 2>&1
if not exist "%TARGET%\" goto folder_failed
set "MADE_MSG="
if defined OTHER exit /b 0
if exist "%TARGET%\msg\" exit /b 0
mkdir "%TARGET%\msg" >"%WORK%\reason.txt" 2>&1
if not exist "%TARGET%\msg\" goto folder_failed
set "MADE_MSG=1"
exit /b 0
:folder_failed
set WHAT=install: cannot make the folder "%TARGET%"
call :say_why
if defined FIRST_NEW rd /s /q "%FIRST_NEW%" 2>nul
exit /b 1

rem Copies the file named F (set by the caller's argument, a fixed name) from
rem beside this script into TARGET, keeping a file it replaces in WORK.
:copy_file
set "F=%~1"
if exist "%TARGET%\%F%" (
  copy /y "%TARGET%\%F%" "%WORK%\%~nx1" >"%WORK%\reason.txt" 2>&1
  if errorlevel 1 goto keep_failed
  set "KEPT_%~n1=1"
)
copy /y "%SOURCE%%F%" "%TARGET%\%F%" >"%WORK%\reason.txt" 2>&1
if errorlevel 1 goto copy_failed
set "COPIED_%~n1=1"
exit /b 0
:keep_failed
set WHAT=install: cannot read the installed "%TARGET%\%F%" to keep it
call :say_why
exit /b 1
:copy_failed
set WHAT=install: cannot copy %F% to "%TARGET%\%F%"
call :say_why
if exist "%TARGET%\%F%" >&2 echo install: if that file is running or open in a program, end it and try again
>&2 echo install: if access is denied, run install.cmd in a prompt opened as administrator
exit /b 1

rem Puts back the file named by the argument: the kept one where this run
rem replaced a file, none where it added one. A copy that failed left the old
rem file in place, or, where it failed part-way, none. UNDO_FAILED when the
rem file cannot be put back.
:restore
if defined COPIED_%~n1 goto put_back
if defined KEPT_%~n1 if not exist "%TARGET%\%~1" goto put_back
exit /b 0
:put_back
if defined KEPT_%~n1 (
  copy /y "%WORK%\%~nx1" "%TARGET%\%~1" >nul 2>&1
  if errorlevel 1 set "UNDO_FAILED=1"
  exit /b 0
)
del /f /q "%TARGET%\%~1" >nul 2>&1
if exist "%TARGET%\%~1" set "UNDO_FAILED=1"
exit /b 0

rem Writes TARGET as PathName in the 64-bit view, over any value, without a
rem prompt. A root's final "\" is doubled: reg.exe reads \" as a quote.
:register
set "VALUE=%TARGET%"
if "%VALUE:~-1%"=="\" set "VALUE=%VALUE%\"
reg add "%KEY%" /v PathName /t REG_SZ /d "%VALUE%" /f /reg:64 >"%WORK%\reason.txt" 2>&1
if not errorlevel 1 exit /b 0
set WHAT=install: cannot register "%TARGET%" as PathName under %KEY%
call :say_why
exit /b 1

rem Prints WHAT and the first line that the failed command printed: the
rem system's reason. The reason is echoed from a "for" variable, which cmd
rem does not parse again, so an "&" in it is printed like any letter.
:say_why
set "SAID="
for /f "usebackq delims=" %%L in ("%WORK%\reason.txt") do if not defined SAID >&2 echo %WHAT%: %%L& set "SAID=1"
if not defined SAID >&2 echo %WHAT%: no reason given
exit /b 0
