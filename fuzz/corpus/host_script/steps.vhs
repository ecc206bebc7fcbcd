answer prompt cancel
answer box yes when "Overwrite"
tick 5
snapshot scanlib all win-
save out.tif type 2
say done
