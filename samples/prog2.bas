10 REM Times tables
20 CLS
30 INPUT "Which table? ";t
40 IF t<1 OR t>12 THEN PRINT "From 1 to 12, please.": GOTO 30
50 FOR i=1 TO 12
60 PRINT TAB 4;i;" x ";t;" = ";i*t
70 NEXT i
80 PRINT
90 PRINT "Press a key for another."
100 PAUSE 0
110 GOTO 20
