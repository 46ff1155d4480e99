; A write command: select the drive (P_OPTS), seek P_TRACK, set sector
; P_SECTOR, give command P_CMD (write sector or write track) and send P_BUF
; to the data port while the controller asks, at most P_COUNT bytes; then,
; if P_THENP is not 0, write P_THENV to port P_THENP.
        INCLUDE "disk_defs.asm"
        ORG PROGRAM
        DI
        LD SP,PARAMS
        LD A,(P_OPTS)
        OUT (DOPTS),A
        LD A,(P_TRACK)
        CALL seek
        LD A,(P_SECTOR)
        OUT (DSECW),A
        LD A,(P_CMD)
        OUT (DCMD),A
        IN A,(DSTATUS)
        LD (R_STCMD),A
        LD HL,(P_BUF)
        LD BC,(P_COUNT)
        CALL write_buf
        LD (R_DONE),DE
        LD A,(P_THENP)
        OR A
        JR Z,done
        LD C,A
        LD A,(P_THENV)
        OUT (C),A
done:
        CALL results
        HALT
        INCLUDE "disk_lib.asm"
