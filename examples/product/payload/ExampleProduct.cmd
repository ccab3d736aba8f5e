@echo off
rem The example product: shows its read-me.
start "" notepad "%~dp0README.txt"
