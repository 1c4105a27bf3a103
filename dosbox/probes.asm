; PROBES.COM: VERIX's adapter probes, made under DOSBox in the order and
; with the branches of display/chip_*.cpp (display/chips.cpp has the order),
; but every probe runs.
; Each reading goes into its slot (slots.inc, written by dosbox-compare
; from its list); PROBES.LOG gets them all:
;   "VXPR", slot count (word), then per slot: the reading's place in the
;   run (1 for the first, 0 for not read) and its value (word)
        cpu 386
        org 100h
%include "slots.inc"

%define SLOT(n) (slots + 3 * (n))

; Records AX in slot %1, as the next reading.
%macro REC 1
        mov bx, SLOT(%1)
        call record
%endmacro
; AX <- the register %2 behind index port %1, recorded in slot %3.
%macro REG 3
        mov dx, %1
        mov al, %2
        out dx, al
        inc dx
        in al, dx
        xor ah, ah
        REC %3
%endmacro
; One 16-bit output: index %2 and value %3 to index port %1.
%macro OUTW 3
        mov dx, %1
        mov ax, (%3) << 8 | (%2)
        out dx, ax
%endmacro
; AX <- video ROM byte %1, recorded in slot %2.
%macro ROM 2
        push es
        mov ax, 0C000h
        mov es, ax
        mov al, [es:%1]
        xor ah, ah
        pop es
        REC %2
%endmacro
; int 10h with AX = %1, every other register 0 (ES:DI the buffer), the four
; registers recorded from slot %2 on.
%macro BIOS 2
        mov ax, %1
        mov word [slotp], SLOT(%2)
        call bios
%endmacro

start:
; --- VESA
        BIOS 4F00h, S_VBE_AX
        cmp word [SLOT(S_VBE_AX) + 1], 004Fh
        jne ati
        xor si, si
.sig:   mov al, [vbebuf + si]
        xor ah, ah
        mov bx, si
        imul bx, bx, 3
        add bx, SLOT(S_VBE_SIG0)
        call record
        cmp al, [vesa + si]
        jne ati
        inc si
        cmp si, 4
        jb .sig
; --- ATI
ati:    ROM 40h, S_ROM_40
        cmp al, '3'
        jne everex
        ROM 41h, S_ROM_41
        cmp al, '1'
        jne everex
        REG 1CEh, 0BBh, S_ATI_BB
; --- Everex, Trident
everex: BIOS 7000h, S_EVEREX_AX
        REG 3C4h, 0Bh, S_SR0B
; --- Cirrus on the Vega
        REG 3D4h, 0Ch, S_CR0C
        mov [saved], al
        mov dx, 3D5h
        mov al, 0
        out dx, al
        REG 3D4h, 1Fh, S_CR1F
        mov [id], al
        mov ah, al
        rol ah, 4
        mov al, 06h
        mov dx, 3C4h
        out dx, ax
        inc dx
        in al, dx
        xor ah, ah
        REC S_SR06_SWAPPED
        test al, al
        jnz .restore
        mov ah, [id]
        mov al, 06h
        mov dx, 3C4h
        out dx, ax
        inc dx
        in al, dx
        xor ah, ah
        REC S_SR06_ID
.restore:
        mov ah, [saved]
        mov al, 0Ch
        mov dx, 3D4h
        out dx, ax
; --- Video 7
        BIOS 6F00h, S_V7_AX
        cmp word [SLOT(S_V7_BX) + 1], 'V' << 8 | '7'
        jne paradise
        BIOS 6F07h, S_V7MEM_AX
; --- Paradise and AT&T
paradise:
        REG 3CEh, 09h, S_GR09
        test al, al
        jnz chips
        OUTW 3CEh, 0Fh, 05h
        mov byte [second], 01h
        mov word [slotp], SLOT(S_PB1_0)
        call banktest
        jnc chips
        mov byte [second], 40h
        mov word [slotp], SLOT(S_PB2_0)
        call banktest
        ROM 39h, S_ROM_39
        cmp al, '1'
        jne chips
        ROM 3Ah, S_ROM_3A
; --- Chips & Technologies
chips:  BIOS 5F00h, S_CHIPS_AX
; --- Tseng Labs
        REG 3D4h, 33h, S_CR33
        mov [saved], al
        OUTW 3D4h, 33h, 0Ah
        REG 3D4h, 33h, S_CR33_A
        and al, 0Fh
        cmp al, 0Ah
        jne segsel
        OUTW 3D4h, 33h, 05h
        REG 3D4h, 33h, S_CR33_5
        and al, 0Fh
        cmp al, 05h
        jne segsel
        mov ah, [saved]
        mov al, 33h
        mov dx, 3D4h
        out dx, ax
        REG 3D4h, 37h, S_CR37
        mov dx, 3BFh
        mov al, 03h
        out dx, al
        mov dx, 3D8h
        mov al, 0A0h
        out dx, al
        mov al, 29h
        out dx, al
        mov al, 0A0h
        out dx, al
segsel:
        mov dx, 3CDh
        in al, dx
        xor ah, ah
        REC S_SEG
        mov [saved], al
        mov al, 0AAh
        out dx, al
        in al, dx
        REC S_SEG_AA
        cmp al, 0AAh
        jne ahead
        mov al, 55h
        out dx, al
        in al, dx
        REC S_SEG_55
        cmp al, 55h
        jne ahead
        mov al, [saved]
        out dx, al
; --- Ahead, Oak
ahead:  OUTW 3CEh, 0Fh, 20h
        mov dx, 3CFh
        in al, dx
        xor ah, ah
        REC S_GR0F
        mov dx, 3DEh
        in al, dx
        xor ah, ah
        REC S_OAK_INDEX
        and al, 0E0h
        cmp al, 60h
        jne done
        REG 3DEh, 0Dh, S_OAK_0D

done:   mov ah, 3Ch
        xor cx, cx
        mov dx, logname
        int 21h
        jc fail
        mov bx, ax
        mov ah, 40h
        mov cx, slots - header + 3 * SLOT_COUNT
        mov dx, header
        int 21h
        jc fail
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
fail:   mov ax, 4C01h
        int 21h

; int 10h AX, every other register 0, ES:DI at vbebuf; AX to DX go into the
; four slots from [slotp] on.
bios:   xor bx, bx
        xor cx, cx
        xor dx, dx
        xor si, si
        push ds
        pop es
        mov di, vbebuf
        int 10h
        push ds
        pop es
        push dx
        push cx
        push bx
        mov bx, [slotp]
        call record
        pop ax
        add bx, 3
        call record
        pop ax
        add bx, 3
        call record
        pop ax
        add bx, 3
        call record
        ret

; The slot at BX <- AX, numbered as the next reading.
record: push ax
        inc byte [readings]
        mov al, [readings]
        mov [bx], al
        pop ax
        mov [bx + 1], ax
        ret

; PR0A <- AL, in two byte outputs.
pbank:  push ax
        mov dx, 3CEh
        mov al, 09h
        out dx, al
        pop ax
        inc dx
        out dx, al
        ret

; AX <- the text word, recorded in the slot at [slotp] + 3 * step, then the
; next step.
text:   push es
        mov ax, 0B800h
        mov es, ax
        mov ax, [es:0]
        pop es
        mov bx, [slotp]
        call record
        add word [slotp], 3
        ret
; The text word <- AX.
settext:
        push es
        push bx
        mov bx, 0B800h
        mov es, bx
        mov [es:0], ax
        pop bx
        pop es
        ret

; The detection's test of PR0A 00h against [second]: carry set when they
; reach different words. Slots from [slotp] on.
banktest:
        mov al, 0
        call pbank
        call text
        mov [x], ax
        xor ax, 1234h
        call settext
        call text
        mov cx, [x]
        xor cx, 1234h
        cmp ax, cx
        je .second
        mov ax, [x]
        call settext
        clc
        ret
.second:
        mov al, [second]
        call pbank
        call text
        mov [y], ax
        xor ax, 1234h
        call settext
        call text
        mov cx, [y]
        xor cx, 1234h
        cmp ax, cx
        je .third
        mov ax, [y]
        call settext
        mov al, 0
        call pbank
        mov ax, [x]
        call settext
        clc
        ret
.third: call text
        mov [z], ax
        mov ax, [y]
        call settext
        mov al, 0
        call pbank
        mov ax, [x]
        call settext
        mov ax, [z]
        cmp ax, [x]
        je .same
        stc
        ret
.same:  clc
        ret

logname db 'PROBES.LOG', 0
vesa    db 'VESA'
saved   db 0
id      db 0
second  db 0
x       dw 0
y       dw 0
z       dw 0
slotp   dw 0
readings db 0
header  db 'VXPR'
        dw SLOT_COUNT
slots   times 3 * SLOT_COUNT db 0
vbebuf  times 512 db 0
