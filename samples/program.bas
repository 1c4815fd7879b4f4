10 REM Higher or Lower
20 REM a card game for the SAM Coupe
30 MODE 3: CLS
40 DIM c$(13,2)
50 FOR i=1 TO 13
60 READ c$(i)
70 NEXT i
80 DATA "A","2","3","4","5","6","7","8","9","10","J","Q","K"
90 LET best=0
100 title
110 LET score=0: LET card=INT (RND*13)+1
120 DO
130 showcard card
140 PRINT AT 10,4;"Higher or lower (H/L)? ";
150 DO
160 LET k$=INKEY$
170 LOOP IF k$<>"h" AND k$<>"l" AND k$<>"H" AND k$<>"L"
180 PRINT k$
190 LET nxt=INT (RND*13)+1
200 showcard nxt
210 LET right=(nxt>=card AND (k$="h" OR k$="H")) OR (nxt<=card AND (k$="l" OR k$="L"))
220 IF right THEN LET score=score+1: BEEP 0.1,12: PRINT AT 14,4;"Right! Score: ";score;"  "
230 LET card=nxt
240 LOOP UNTIL NOT right
250 BEEP 0.5,-12
260 PRINT AT 14,4;"Wrong! Final score: ";score;"  "
270 IF score>best THEN LET best=score: PRINT AT 16,4;"A new best score!"
280 PRINT AT 18,4;"Best so far: ";best
290 PRINT AT 20,4;"Another game (Y/N)? "
300 DO
310 LET k$=INKEY$
320 LOOP IF LEN k$=0
330 IF k$="y" OR k$="Y" THEN GOTO 100
340 CLS: PRINT "Thanks for playing."
350 STOP
360 DEF PROC title
370 CLS
380 rule 1
390 PRINT AT 2,6;"H I G H E R   O R   L O W E R"
400 rule 3
410 PRINT AT 5,4;"Is the next card higher or lower?"
420 PRINT AT 6,4;"Aces are low; a tie counts for you."
430 END PROC
440 DEF PROC showcard n
450 LOCAL s$
460 LET s$="HDCS"(INT (RND*4)+1)
470 PRINT AT 8,4;"Card: ";c$(n);" of ";s$;"   "
480 FOR d=1 TO 200: NEXT d
490 END PROC
500 DEF PROC rule row
510 PRINT AT row,4;
520 FOR i=1 TO 36: PRINT CHR$ 42;: NEXT i
530 END PROC
