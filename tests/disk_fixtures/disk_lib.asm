; Routines shared by the fixture programs: positioning, moving one buffer
; through the data port while the controller asks for data, and whole
; sectors by logical number (ten to a track of one side; sides alternate
; track by track on a two-sided disk).

; Seek the selected drive to track A. Returns the status in A.
seek:
        OUT (DDATAW),A
        LD A,CMD_SEEK
        OUT (DCMD),A
        IN A,(DSTATUS)
        RET

; Read bytes from the data port into (HL) while the status has data
; request set, at most BC bytes. Returns the count in DE, HL past the last.
read_buf:
        LD DE,0
rb_loop:
        LD A,B
        OR C
        RET Z
        IN A,(DSTATUS)
        AND ST_DRQ
        RET Z
        IN A,(DDATA)
        LD (HL),A
        INC HL
        INC DE
        DEC BC
        JR rb_loop

; Write bytes from (HL) to the data port while the status has data request
; set, at most BC bytes. Returns the count in DE, HL past the last.
write_buf:
        LD DE,0
wb_loop:
        LD A,B
        OR C
        RET Z
        IN A,(DSTATUS)
        AND ST_DRQ
        RET Z
        LD A,(HL)
        OUT (DDATAW),A
        INC HL
        INC DE
        DEC BC
        JR wb_loop

; The results every program leaves: status, track and sector registers.
results:
        IN A,(DSTATUS)
        LD (R_STEND),A
        IN A,(DTRACK)
        LD (R_TRACK),A
        IN A,(DSECTOR)
        LD (R_SECTOR),A
        RET

; Logical sector DE to cylinder, side and sector (V_CYL, V_HEAD, V_SECT)
; of a disk with P_HEADS sides.
chs:
        PUSH DE
        PUSH HL
        EX DE,HL                ; HL = logical sector
        LD DE,10
        LD BC,0                 ; BC = logical track
chs_div:
        OR A
        SBC HL,DE
        JR C,chs_rem
        INC BC
        JR chs_div
chs_rem:
        ADD HL,DE
        LD A,L
        INC A
        LD (V_SECT),A
        LD A,(P_HEADS)
        CP 2
        JR Z,chs_two
        LD A,C
        LD (V_CYL),A
        XOR A
        LD (V_HEAD),A
        JR chs_end
chs_two:
        LD A,C
        AND 1
        LD (V_HEAD),A
        SRL B
        RR C
        LD A,C
        LD (V_CYL),A
chs_end:
        POP HL
        POP DE
        RET

; Select the drive of P_OPTS with side V_HEAD, seek V_CYL and set the
; sector register to V_SECT. Carry set when the seek failed.
position:
        LD A,(V_HEAD)
        ADD A,A
        ADD A,A
        LD B,A
        LD A,(P_OPTS)
        AND 0FBh
        OR B
        OUT (DOPTS),A
        LD A,(V_CYL)
        CALL seek
        AND ST_SEEK
        JR Z,pos_ok
        SCF
        RET
pos_ok:
        LD A,(V_SECT)
        OUT (DSECW),A
        OR A
        RET

; Read logical sector DE into (HL). Returns HL past the sector, DE + 1;
; R_ERR = 1 when the seek failed, the sector was not 512 bytes or the
; transfer ended with an error in the status.
read_lsec:
        CALL chs
        PUSH DE
        CALL position
        JR C,ls_fail
        LD A,CMD_READ
        OUT (DCMD),A
        LD BC,1024
        CALL read_buf
        JR ls_check

; Write (HL) to logical sector DE, as read_lsec.
write_lsec:
        CALL chs
        PUSH DE
        CALL position
        JR C,ls_fail
        LD A,CMD_WRITE
        OUT (DCMD),A
        LD BC,1024
        CALL write_buf
ls_check:
        IN A,(DSTATUS)          ; ended without an error
        OR A
        JR NZ,ls_fail
        LD A,D
        CP 2
        JR NZ,ls_fail
        LD A,E
        OR A
        JR Z,ls_end
ls_fail:
        LD A,1
        LD (R_ERR),A
ls_end:
        POP DE
        INC DE
        RET

; P_NSECT sectors from logical sector P_FIRST on, to or from P_BUF: HL
; the routine (read_lsec or write_lsec).
sectors:
        LD (ls_call+1),HL
        LD DE,(P_FIRST)
        LD HL,(P_BUF)
        LD A,(P_NSECT)
        LD B,A
sec_loop:
        PUSH BC
ls_call:
        CALL 0
        POP BC
        DJNZ sec_loop
        RET
